// What the window draws of the watch controls over its surface: the colour
// table beside the picture with its status line and what the mouse points
// at, the "paused" mark, the key list.
#pragma once

#include <SDL2/SDL.h>

#include "host/screen/colour_table_view.h"
#include "host/screen/text_picture.h"
#include "host/screen/watch_state.h"

namespace host {

// `target` as a surface of 32-bit pixels, clipped to its first `width` x
// `height` dots (-1: all of it).
PixelSurface PixelSurfaceOf(SDL_Surface* target, int width = -1, int height = -1);

// The overlay for `layout`; `machine` may be null (no pointer line then),
// the mouse is at (mouseX, mouseY) of the window, `pointed` the swatch under
// it (-1: none). False when the clock is paused and no margin beside the
// picture held the "paused" mark (the picture fills the window).
bool DrawWatchOverlay(SDL_Surface* target, const WatchLayout& layout, const WatchState& watch,
                      const pc::Machine* machine, const IndexedPicture& picture, int mouseX, int mouseY, int pointed);

}  // namespace host
