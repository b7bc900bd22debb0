// What the window is opened with (--scale, --fullscreen, --aspect).
#pragma once

#include "host/screen/picture_aspect.h"

namespace host {

struct WindowSettings {
    int scale = 0;  // window size 320N x 240N; 0: the largest that fits the screen
    bool fullscreen = false;
    Aspect pictureAspect = Aspect::FourThree;  // of the pictures F12 saves
};

}  // namespace host
