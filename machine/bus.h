// How long the program's palette uploads take on a chosen class of PC.
//
// The emulated PC normally does every port access in no time (the instant
// bus): an upload that starts at a retrace is complete before the beam draws
// another line, whatever its length. The other buses give each operation the
// upload performs the time it takes on a real machine, in ticks of the dot
// clock, so that a long upload on a slow machine is still running when the
// beam starts drawing the picture (machine/beam.h shows what that looks like).
//
// The operations are those of the upload routine: one read of the input
// status register in its wait loop, the write of the first entry's number,
// the two-instruction pause after it, and one data byte with its share of
// the copy loop. Nothing else the program does takes machine time here.
#pragma once

#include <stdint.h>

#include <string>

namespace pc {

enum class Bus { Instant, Fast, At, Xt };

struct BusCosts {
    Bus bus;
    const char* name;         // as --bus takes it
    const char* description;  // one line for --help and the README
    // Ticks of the 25.175 MHz dot clock for each operation.
    int64_t statusRead;  // IN AL,DX from 3DAh, with the TEST and the branch of its wait loop
    int64_t indexWrite;  // loading DX and AL, OUT DX,AL to 3C8h
    int64_t pause;       // the two NOPs after the index
    int64_t dataWrite;   // one byte to 3C9h: LODSB, OUT DX,AL, LOOP
};

const BusCosts& CostsOf(Bus bus);

// Every bus, fastest first.
constexpr Bus kBuses[] = {Bus::Instant, Bus::Fast, Bus::At, Bus::Xt};

}  // namespace pc
