/* The least a process can do that wakes once per retrace: sleep to each of
 * them on the steady clock (as the emulated PC does, with 1 ns of timer
 * slack) and nothing else. Its CPU time is what the kernel charges for one
 * sleep and one wake a retrace: the floor under the program's own figure
 * with no display (bench/headless_cpu.py runs it beside the program). */
#include <stdint.h>
#include <sys/prctl.h>
#include <time.h>

int main(void) {
    /* 449 lines of 800 dots at 25.175 MHz */
    const int64_t period = 800LL * 449 * 1000000000LL / 25175000;
    struct timespec ts;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t t = (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
    for (;;) {
        t += period;
        ts.tv_sec = t / 1000000000LL;
        ts.tv_nsec = t % 1000000000LL;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, 0);
    }
}
