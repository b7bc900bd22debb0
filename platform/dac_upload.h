// Writing the working palette to the DAC, each write at the start of a
// vertical retrace so that the picture never changes colour mid-frame.
#pragma once

#include <stdint.h>

// Waits for the next retrace to begin (letting one already under way
// pass), then writes `count` bytes (at least 1) from `source` to the DAC
// from entry `first` on, with interrupts held off throughout. Returns the
// byte after the last one written.
const uint8_t* WriteDac(uint8_t first, const uint8_t* source, uint16_t count);

// Entries 0 to 106 in one retrace.
void UploadAll(const uint8_t (&palette)[321]);
// Entries 0 to 56, then 57 to 106 in the next retrace: at most 171 bytes
// per retrace, for adapters that show snow when written longer.
void UploadSplit(const uint8_t (&palette)[321]);
// Entries 0 to 56 only, for when the tiles' colours do not move.
void UploadRowRamp(const uint8_t (&palette)[321]);
