#include "app/program.h"

#include "app/settings.h"
#include "app/text_screens.h"
#include "draw/emblem.h"
#include "draw/segments.h"
#include "draw/tiles.h"
#include "palette/animation.h"
#include "palette/working_palette.h"
#include "platform/platform.h"
#include "platform/video_state.h"

void RunProgram() {
    VideoStateSaved = false;

    CheckAdapter();
    SaveVideoState();
    if (IsHelpRequest()) ShowHelp();

    ReadSettings();

    ShadowDepth = 0;
    if (!DirectStart) {
        ShowTitle();
        ShowCredits();
    }

    EnterGraphicsMode();
    BlackPalette();
    DrawLargeEmblem();
    DrawTileGrid();
    InitialPalette();

    for (;;) {
        RunPhase(1, 1, 1);
        RunPhase(1, 0, 0);
        RunPhase(0, 1, 0);
        RunPhase(0, 0, 1);
    }
}
