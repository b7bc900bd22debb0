// The mode-13h picture as the halves of terminal cells: every half the
// area-weighted mean of the pixels it covers, so that no stripe or tile row
// falls between the samples at any terminal size.
#pragma once

#include <stdint.h>

#include <vector>

namespace pc {
class Machine;
}  // namespace pc

namespace host {

// The colours (0xRRGGBB) of `width` x `height` cells showing the whole
// picture of retrace `frame`, each pixel row in the colours the beam drew it
// in: 2 x height rows of `width`, the upper half of cell row y in row 2y and
// its lower half in row 2y + 1.
void HalfCellColours(const pc::Machine& machine, uint32_t frame, int width, int height, std::vector<uint32_t>& halves);

}  // namespace host
