// The Settings: written during start-up only, read-only afterwards.
#pragma once

#include <stdint.h>

extern int16_t WaitCycles;  // each animation step waits WaitCycles x 16 ms
extern int16_t TileMode;    // 0 to 8: how the tiles are coloured
extern bool DirectStart;    // skip the title and credits screens
extern bool SlowShift;      // split palette upload over two retraces
extern int32_t StartTime;   // seconds since midnight at start
extern int32_t EndTime;     // seconds since midnight; compared only in a timed run
extern bool TimedRun;

// True when the first argument begins with "?".
bool IsHelpRequest();

// Reads every argument in order, then bounds TileMode and WaitCycles.
void ParseOptions();

// The whole start-up of the Settings: the defaults, StartTime from the
// clock, the SlowShift default from the machine model, then ParseOptions.
void ReadSettings();
