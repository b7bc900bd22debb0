// The adapter check and the video state found at start.
#pragma once

#include <stdint.h>

struct VideoStateData {
    uint8_t SavedDac[768];
    uint8_t SavedPaletteRegs[17];
    uint16_t SavedMode;
    uint8_t PaletteLoadingWasDisabled;
};

extern VideoStateData VideoState;

// True from SaveVideoState on: a machine that ends a run from outside (a
// time limit, a closed window) restores the state only when there is one.
extern bool VideoStateSaved;

void CheckAdapter();
void SaveVideoState();
void EnterGraphicsMode();
void RestoreVideoState();
