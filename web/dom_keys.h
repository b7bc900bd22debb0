// Browser key events to what the PC keyboard buffer receives, through the
// key mapping that the window and the terminal use too.
#pragma once

#include "host/screen/keymap.h"
#include "web/page_bridge.h"

namespace web {

// False for keys the PC keyboard would not put in its buffer: a modifier
// alone, a dead key, a character that code page 437 does not have, Ctrl
// with anything but a letter.
bool MapPageKey(const PageKey& key, host::PcKeystroke& out);

}  // namespace web
