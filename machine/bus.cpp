#include "machine/bus.h"

#include "machine/machine.h"
#include "machine/retrace_path.h"

namespace pc {

namespace {

// The cost tables are worked out in processor clocks from the published
// instruction timings, then turned into dot-clock ticks.
//
// Instruction clocks (808x / 286 / 386, best case, real mode):
//   IN AL,DX 8 / 5 / 13       OUT DX,AL 8 / 3 / 11     LODSB 12 / 5 / 5
//   LOOP taken 17 / 8 / 11+m  NOP 3 / 3 / 3            TEST AL,imm 4 / 3 / 2
//   Jcc not taken 4 / 3 / 3   MOV reg,imm 4 / 2 / 2
// Sources: Intel, "The 8086 Family User's Manual" (iAPX 88 Book, 210200-002),
// IN 8(12) on p. 2-80, OUT 8(12) on p. 2-125, TEST accumulator,immediate 4
// on p. 2-159, MOV register,immediate 4
// (https://manualsdump.com/en/manuals/intel-210200-002/196553/160 and
// neighbouring pages); Intel, "80286 and 80287 Programmer's Reference",
// LODS 5 (p. 8-69), LOOP "8, noj=4" (p. 8-70), OUT 3 (p. 8-81), MOV rb,db 2
// (http://www.manualshelf.com/manual/intel/intel-computer-accessories-80286/
// user-s-manual-english/page-291.html and neighbouring pages); the tables of
// all three processors in the "HelpPC" and "PC Game Programmer's
// Encyclopedia" instruction reference (http://helppc.netcore2k.net/asm/lods,
// .../asm/nop, .../asm/j-, https://jnz.dk/helppc/test.html,
// https://wiki.nox-rhea.org/back2root/ibm-pc-ms-dos/instr/out and .../in),
// which also says that 286 and 386 branch timings add "m", the components of
// the next instruction (one, for a LODSB), and that every figure leaves out
// wait states, DMA refresh and the state of the prefetch queue.
//
// The loop is taken as LODSB, OUT DX,AL, LOOP: the copy loop does nothing
// but fetch the next byte and write it, and it has to run on an 8088, which
// has no OUTSB.
//
// Bus time: each of these instructions already counts one bus cycle of its
// own (4 clocks on the 8088, 2 on the 286 and 386). The expansion bus
// stretches I/O cycles with wait states: "The PC-AT did run 1 wait state on
// each 16 bit access, IO or memory, internal or card. But it inserted 4 wait
// states for any 8 bit card access" (https://retrocomputing.stackexchange.com/
// questions/8757/ibm-pc-expansion-card-latency/8760); "NOWS# can be used to
// shorten an access to an 8-bit card from the default of four wait states
// down to one wait state ... Accesses to 16-bit I/O cards may not be
// shortened from the default of one wait state" (the ISA bus's no-wait-state
// signal, https://th4.ilovetranslation.com/DRvJrsja7JR6BTOBqL6SXW==d); "the
// 16-bit bus operated at 6 or 8 MHz" (http://electricdreams.hopto.org/
// plugs.connectors/isa.php). On the PC/XT bus we count the one wait state
// that the motherboard's logic adds to every I/O cycle (no source found to
// quote; it changes the 8088's data loop by one clock in 38). A port access
// on the ISA bus "takes about one microsecond" on later machines (the Linux
// I/O port programming mini-HOWTO on outb_p's delay, quoted at
// https://e-learn.cn/qa/q-1055634.html): the 8-bit cycle of six bus clocks.
//
// Left out, each worth well under a scan line over a whole upload: DRAM
// refresh (about 5% of an 8088's bus time), memory wait states, the
// instructions that set up the loop's registers, and the time the status
// wait loop takes to notice the retrace (the emulated PC sees it at once).
struct Clocks {
    double cpuHz;
    double busHz;  // the expansion bus clock, for the I/O wait states
};

constexpr int64_t Ticks(double cpuClocks, double busClocks, Clocks m) {
    return static_cast<int64_t>((cpuClocks / m.cpuHz + busClocks / m.busHz) * kTicksPerSecond + 0.5);
}

// IBM PC/XT: 8088 at 14.31818 MHz / 3; the bus runs at the processor clock
// and every I/O cycle has one wait state.
constexpr Clocks kXt = {14318180.0 / 3, 14318180.0 / 3};
constexpr double kXtIoWait = 1;
// IBM PC/AT class: 80286 at 8 MHz with the ISA bus at the same clock and a
// VGA answering in 8-bit I/O cycles: four wait states each.
constexpr Clocks kAt = {8000000.0, 8000000.0};
constexpr double kAtIoWait = 4;
// A fast 386: 80386DX at 33 MHz; the VGA answers in 16-bit I/O cycles of
// the 8 MHz ISA bus, three bus clocks each, which take the place of the
// instruction's own two-clock bus cycle.
constexpr Clocks kFast = {33000000.0, 8000000.0};
constexpr double kFastIoCycle = 3, kFastOwnCycle = 2;

const BusCosts kTables[] = {
    {Bus::Instant, "instant", "every port access takes no time (the default)", 0, 0, 0, 0},
    {Bus::Fast, "fast", "80386DX at 33 MHz, VGA in 16-bit I/O cycles of an 8 MHz ISA bus",
     // IN 13 + TEST 2 + Jcc 3, with the bus cycle on the ISA bus
     Ticks(13 + 2 + 3 - kFastOwnCycle, kFastIoCycle, kFast),
     // MOV DX 2 + MOV AL 2 + OUT 11
     Ticks(2 + 2 + 11 - kFastOwnCycle, kFastIoCycle, kFast),
     // two NOPs
     Ticks(3 + 3, 0, kFast),
     // LODSB 5 + OUT 11 + LOOP 11+1
     Ticks(5 + 11 + 12 - kFastOwnCycle, kFastIoCycle, kFast)},
    {Bus::At, "at", "80286 at 8 MHz, VGA in 8-bit I/O cycles of the ISA bus (IBM AT class)",
     // IN 5 + TEST 3 + Jcc 3, four wait states
     Ticks(5 + 3 + 3 + kAtIoWait, 0, kAt),
     // MOV DX 2 + MOV AL 2 + OUT 3, four wait states
     Ticks(2 + 2 + 3 + kAtIoWait, 0, kAt),
     // two NOPs
     Ticks(3 + 3, 0, kAt),
     // LODSB 5 + OUT 3 + LOOP 8, four wait states
     Ticks(5 + 3 + 8 + kAtIoWait, 0, kAt)},
    {Bus::Xt, "xt", "8088 at 4.77 MHz, VGA on the 8-bit PC/XT bus",
     // IN 8 + TEST 4 + Jcc 4, one wait state
     Ticks(8 + 4 + 4 + kXtIoWait, 0, kXt),
     // MOV DX 4 + MOV AL 4 + OUT 8, one wait state
     Ticks(4 + 4 + 8 + kXtIoWait, 0, kXt),
     // two NOPs
     Ticks(3 + 3, 0, kXt),
     // LODSB 12 + OUT 8 + LOOP 17, one wait state
     Ticks(12 + 8 + 17 + kXtIoWait, 0, kXt)},
};

}  // namespace

const BusCosts& CostsOf(Bus bus) {
    for (const BusCosts& costs : kTables)
        if (costs.bus == bus) return costs;
    return kTables[0];
}

}  // namespace pc

namespace pc {

PC_RETRACE_PATH void Machine::SpendBusTime(int64_t ticks) {
    if (ticks <= 0) return;
    const int64_t target = now_ + ticks;
    // The end of a seek hands over to the real clock: AdvanceTo does that.
    if (now_ < config_.seekUntil && target >= config_.seekUntil) {
        AdvanceTo(target, false);
        return;
    }
    // Usually nothing is due within a port access: the clock simply moves
    // on, without asking the host's clock (a real-clock run catches up at
    // its next wait).
    for (const Listener* listener : listeners_)
        if (listener->NextTime() <= target) {
            AdvanceTo(target, false);
            return;
        }
    now_ = target;
}

}  // namespace pc
