/*
 * Turns Unicode into PC character codes: printable ASCII directly, the rest by table search.
 */
#include "host/screen/font.h"

namespace host {

int PcCharacterFor(uint32_t unicode) {
    if (unicode >= 0x20 && unicode < 0x7F) return static_cast<int>(unicode);
    for (int c = 1; c < 256; ++c)
        if (kPcCharacterUnicode[c] == unicode) return c;
    return -1;
}

}  // namespace host
