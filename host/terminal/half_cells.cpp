#include "host/terminal/half_cells.h"

#include <string.h>

#include "host/screen/colour.h"
#include "host/screen/area_mean.h"
#include "machine/machine.h"

namespace host {

namespace {

// The colour numbers only change when the program draws, the DAC at every
// step: what each half covers, colour number by colour number with its
// weight, is worked out once for a picture and a size, and each frame
// only sums the DAC's values over it.
class HalfCellWeights {
public:
    void Compute(const pc::Machine& machine, uint32_t frame, int width, int height, std::vector<uint32_t>& halves) {
        if (width <= 0 || height <= 0) {
            halves.clear();
            return;
        }
        const uint8_t* pixels = machine.FrameBuffer();
        if (width != width_ || height != height_ || memcmp(pixels, pixels_, sizeof pixels_) != 0) {
            Prepare(pixels, width, height);
        }
        const pc::FrameColours bands = machine.ColoursOfFrame(frame);
        // The picture's rows in the colours of the band the beam drew each in.
        bandColours_.resize(bands.bands.size() * 256);
        const uint8_t* dac = nullptr;
        int band = -1;
        for (int y = 0; y < pc::kScreenHeight; ++y) {
            if (bands.RowDac(y) != dac) {
                dac = bands.RowDac(y);
                ++band;
                Colours* c = &bandColours_[static_cast<size_t>(band) * 256];
                for (int i = 0; i < 256; ++i)
                    c[i] = {DacTo8(dac[i * 3]), DacTo8(dac[i * 3 + 1]), DacTo8(dac[i * 3 + 2])};
            }
            rowBand_[y] = static_cast<uint16_t>(band);
        }
        halves.resize(static_cast<size_t>(width) * 2 * height);
        const uint32_t total = pc::kScreenWidth * pc::kScreenHeight, half = total / 2;
        // A frame in one colour table sums each colour number of a half once;
        // a torn one each colour number of each row in that row's table.
        const bool whole = band == 0;
        const std::vector<Entry>& entries = whole ? whole_ : entries_;
        const std::vector<uint32_t>& ends = whole ? wholeEnds_ : ends_;
        const Entry* e = entries.data();
        for (size_t h = 0; h < halves.size(); ++h) {
            uint32_t r = half, g = half, b = half;
            const Entry* end = entries.data() + ends[h];
            if (whole) {
                for (; e < end; ++e) {
                    const Colours& c = bandColours_[e->colour];
                    r += e->weight * c.r;
                    g += e->weight * c.g;
                    b += e->weight * c.b;
                }
            } else {
                for (; e < end; ++e) {
                    const Colours& c = bandColours_[static_cast<size_t>(rowBand_[e->row]) * 256 + e->colour];
                    r += e->weight * c.r;
                    g += e->weight * c.g;
                    b += e->weight * c.b;
                }
            }
            halves[h] = (r / total) << 16 | (g / total) << 8 | (b / total);
        }
    }

private:
    // Weights within one half add up to 320 x 200, which 16 bits hold, so
    // that with a colour's 255 a sum stays well inside 32 bits.
    struct Entry {
        uint8_t colour;
        uint8_t row;  // the picture row, for frames the colour table changed in
        uint16_t weight;
    };
    static_assert(pc::kScreenWidth * pc::kScreenHeight <= 0xFFFF, "a half's weights fit an entry");
    struct Colours {
        uint32_t r, g, b;
    };

    void Prepare(const uint8_t* pixels, int width, int height) {
        memcpy(pixels_, pixels, sizeof pixels_);
        width_ = width;
        height_ = height;
        entries_.clear();
        ends_.clear();
        whole_.clear();
        wholeEnds_.clear();
        if (width <= 0 || height <= 0) return;
        std::vector<AreaSpan> columns = AreaSpans(pc::kScreenWidth, width),
                              rows = AreaSpans(pc::kScreenHeight, 2 * height);
        for (const AreaSpan& band : rows) {
            for (const AreaSpan& cell : columns) {
                for (size_t k = 0; k < band.weight.size(); ++k) {
                    int y = band.first + static_cast<int>(k);
                    // A colour number once a row: merged with the entry before
                    // of the same number and row.
                    size_t rowStart = entries_.size();
                    for (size_t m = 0; m < cell.weight.size(); ++m) {
                        uint8_t colour = pixels[y * pc::kScreenWidth + cell.first + static_cast<int>(m)];
                        uint16_t weight = static_cast<uint16_t>(band.weight[k] * cell.weight[m]);
                        size_t i = rowStart;
                        while (i < entries_.size() && entries_[i].colour != colour) ++i;
                        if (i < entries_.size())
                            entries_[i].weight = static_cast<uint16_t>(entries_[i].weight + weight);
                        else
                            entries_.push_back({colour, static_cast<uint8_t>(y), weight});
                    }
                }
                // The same half, each colour number once whatever its rows.
                size_t halfStart = ends_.empty() ? 0 : ends_.back(), wholeStart = whole_.size();
                for (size_t k = halfStart; k < entries_.size(); ++k) {
                    size_t i = wholeStart;
                    while (i < whole_.size() && whole_[i].colour != entries_[k].colour) ++i;
                    if (i < whole_.size())
                        whole_[i].weight = static_cast<uint16_t>(whole_[i].weight + entries_[k].weight);
                    else
                        whole_.push_back({entries_[k].colour, 0, entries_[k].weight});
                }
                ends_.push_back(static_cast<uint32_t>(entries_.size()));
                wholeEnds_.push_back(static_cast<uint32_t>(whole_.size()));
            }
        }
    }

    uint8_t pixels_[pc::kScreenWidth * pc::kScreenHeight] = {};
    int width_ = -1, height_ = -1;
    std::vector<Entry> entries_;  // a half's colour numbers row by row
    std::vector<uint32_t> ends_;  // where each half's entries end
    std::vector<Entry> whole_;    // a half's colour numbers, each once
    std::vector<uint32_t> wholeEnds_;
    std::vector<Colours> bandColours_;
    uint16_t rowBand_[pc::kScreenHeight] = {};
};

}  // namespace

void HalfCellColours(const pc::Machine& machine, uint32_t frame, int width, int height, std::vector<uint32_t>& halves) {
    // One for each thread that draws; the result depends only on the
    // machine's picture and colours, never on an earlier call.
    static thread_local HalfCellWeights weights;
    weights.Compute(machine, frame, width, height, halves);
}

}  // namespace host
