#include "palette/animation.h"

#include "app/run_timer.h"
#include "app/settings.h"
#include "palette/working_palette.h"
#include "platform/dac_upload.h"
#include "platform/platform.h"

namespace {

// Last step of each stage; the fourth runs to step 255. The third stage is
// four steps longer than the fourth, so a channel falling from 63 in the
// fourth stage stops at 3 and carries that into the next phase.
enum : int16_t {
    RiseOwnEnd = 63,     // stage 1
    FallOwnEnd = 127,    // stage 2
    RiseOtherEnd = 195,  // stage 3
};

const uint8_t Ceiling = 63;
// The row head fades into the background's blue rather than into black.
const uint8_t RowFloor[3] = {0, 0, 24};
const uint8_t ColumnFloor[3] = {0, 0, 0};

// Every entry after the head takes its neighbour's value; the last is dropped.
void ShiftRamp(uint8_t head, uint8_t last) {
    for (uint8_t k = last; k > head; --k) {
        uint16_t to = static_cast<uint16_t>(k * 3);
        WorkingPalette[to] = WorkingPalette[to - 3];
        WorkingPalette[to + 1] = WorkingPalette[to - 2];
        WorkingPalette[to + 2] = WorkingPalette[to - 1];
    }
}

// Moves each chosen channel of a head one unit, never past the ceiling or
// the floor.
void MoveHead(uint8_t head, const bool (&chosen)[3], bool rising, const uint8_t (&floor)[3]) {
    uint8_t* rgb = &WorkingPalette[head * 3];
    for (uint8_t c = 0; c < 3; ++c) {
        if (!chosen[c]) continue;
        if (rising) {
            if (rgb[c] < Ceiling) ++rgb[c];
        } else {
            if (rgb[c] > floor[c]) --rgb[c];
        }
    }
}

}  // namespace

void RunPhase(int16_t red, int16_t green, int16_t blue) {
    // In these tile modes no pixel shows a ColumnRamp colour.
    bool tilesStatic = TileMode == 0 || TileMode == 4 || TileMode == 5;
    // The white phase's second half would only move the column ramp.
    int16_t lastStep = (red + green + blue == 3 && tilesStatic) ? 127 : 255;

    const bool own[3] = {red != 0, green != 0, blue != 0};
    const bool other[3] = {red == 0, green == 0, blue == 0};
    // Taken in 16 bits; the options keep it at 160 ms or less.
    uint16_t delay = static_cast<uint16_t>(static_cast<uint16_t>(WaitCycles) * 16u);

    for (int16_t i = 0; i <= lastStep; ++i) {
        CheckStop();

        ShiftRamp(RowRamp, RowRampLast);
        ShiftRamp(ColumnRamp, ColumnRampLast);

        // Stages 1 and 2 bring the phase's own colour down the emblem and the
        // complement across the tiles; stages 3 and 4 swap the two.
        bool rising = i <= RiseOwnEnd || (i > FallOwnEnd && i <= RiseOtherEnd);
        bool ownOnRows = i <= FallOwnEnd;
        MoveHead(RowRamp, ownOnRows ? own : other, rising, RowFloor);
        MoveHead(ColumnRamp, ownOnRows ? other : own, rising, ColumnFloor);

        if (!SlowShift)
            UploadAll(WorkingPalette);
        else if (tilesStatic)
            UploadRowRamp(WorkingPalette);
        else
            UploadSplit(WorkingPalette);

        DelayMs(delay);
    }
}
