// Browser key events to what the PC keyboard buffer receives.
#pragma once

#include <stdint.h>

#include "web/page_bridge.h"

namespace web {

struct PcKey {
    uint8_t character;  // 0 for a key that has only a scan code
    uint8_t scan;
};

// False for keys the PC keyboard would not put in its buffer (a modifier
// alone, keys beyond the AT keyboard, characters outside ASCII).
bool MapPageKey(const PageKey& key, PcKey& out);

}  // namespace web
