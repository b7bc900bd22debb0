// What a real-clock run goes through at every retrace: the status reads,
// the palette upload's port writes, the stop check's looks at the keyboard
// and the clock, the sleep. The process wakes from a sleep each time with
// caches and address translations gone cold, so these functions are kept
// together (GCC and Clang put hot functions side by side) to be read from
// few pages.
#pragma once

#if defined(__GNUC__)
#define PC_RETRACE_PATH __attribute__((hot))
#else
#define PC_RETRACE_PATH
#endif
