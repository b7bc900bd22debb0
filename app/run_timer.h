// The run timer and the once-per-step stop check.
#pragma once

#include <stdint.h>

// Seconds since midnight of the DOS time of day, 0 to 86399.
int32_t SecondsOfDay();

// Ends the run on ESC or after the end time of a timed run; returns otherwise.
void CheckStop();
