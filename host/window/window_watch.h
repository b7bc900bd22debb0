// What the window draws of the watch controls on its surface, never over
// the picture: the colour table beside the picture with its status line and
// what the mouse points at, the "paused" mark, the key list, F12's notice;
// what finds no room on the surface goes into the window's title.
#pragma once

#include <SDL2/SDL.h>

#include <string>

#include "host/screen/colour_table_view.h"
#include "host/screen/text_picture.h"
#include "host/screen/watch_state.h"

namespace host {

// `target` as a surface of 32-bit pixels, clipped to its first `width` x
// `height` dots (-1: all of it).
PixelSurface PixelSurfaceOf(SDL_Surface* target, int width = -1, int height = -1);

// Where the picture and the rest go in a window of width x height with the
// table and the key list as `watch` (null: no watch controls) shows them.
WatchLayout WindowLayout(int width, int height, const WatchState* watch);

// Whether the "paused" mark and the notice found room on the surface.
struct WindowOverlayShown {
    bool paused = true;
    bool notice = true;
};

// The overlay for `layout` (from WindowLayout): `watch` may be null (only
// the notice then), `notice` is F12's line (empty: none), `machine` may be
// null (no pointer line then), the mouse is at (mouseX, mouseY) of the
// window, `pointed` the swatch under it (-1: none). With the table shown
// the notice takes the pointer's status line, else a margin beside the
// picture as the "paused" mark does; where neither holds it, it is not
// drawn (false) and the title is to say it.
WindowOverlayShown DrawWindowOverlay(SDL_Surface* target, const WatchLayout& layout, const WatchState* watch,
                                     const std::string& notice, const pc::Machine* machine,
                                     const IndexedPicture& picture, int mouseX, int mouseY, int pointed);

// "Palette_Wave", with "(paused)" and the notice when they are to be said
// there (empty: not).
std::string WindowTitle(bool paused, const std::string& notice);

}  // namespace host
