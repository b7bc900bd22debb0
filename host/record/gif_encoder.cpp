#include "host/record/gif_encoder.h"

#include <string.h>

#include <algorithm>

#include "host/screen/colour.h"
#include "machine/timing.h"

namespace host {

namespace {

constexpr uint32_t kNoColour = 0xFFFFFFFF;
// What a block must save by drawing in the global table's entries instead
// of a table of its own (bytes).
constexpr size_t kGlobalSaving = 256;

int64_t Centis(int64_t ticks) { return (ticks * 100 + pc::kTicksPerSecond / 2) / pc::kTicksPerSecond; }

// The bits that hold the numbers 0 to n - 1 (at least 1).
int BitsFor(int n) {
    int bits = 1;
    while ((1 << bits) < n) ++bits;
    return bits;
}

void Put16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

// GIF's compression (LZW with codes of 3 to 12 bits, a clear code when the
// 4096 codes are used up, as giflib writes it), for pixels that may each be
// written as either of two entries: where one of them continues the string
// being matched, it is taken.
class LzwWriter {
public:
    void Encode(const uint8_t* symbols, const uint8_t* others, size_t count, int minCodeSize,
                std::vector<uint8_t>& out) {
        out_ = &out;
        data_.clear();
        accumulator_ = 0;
        pending_ = 0;
        clear_ = 1 << minCodeSize;
        minCodeSize_ = minCodeSize;
        Reset();
        Emit(clear_);
        int current = symbols[0];
        for (size_t i = 1; i < count; ++i) {
            int code = Find(current, symbols[i]);
            if (code < 0 && others[i] != symbols[i]) code = Find(current, others[i]);
            if (code >= 0) {
                current = code;
                continue;
            }
            Emit(current);
            if (next_ >= kMaxCode) {
                // A full table goes on serving without new strings (the
                // reader stops adding too) for as long as it compresses as
                // well as it did lately; then it starts afresh.
                ++fullCodes_;
                if (fullCodes_ % kCheckEvery == 0) {
                    const size_t pixels = i - checkedAt_;
                    checkedAt_ = i;
                    if (pixels < bestPixels_) {
                        Emit(clear_);
                        Reset();
                    } else {
                        bestPixels_ = pixels;
                    }
                }
            } else {
                Insert(current, symbols[i], next_++);
                if (next_ >= kMaxCode) {
                    fullCodes_ = 0;
                    checkedAt_ = i;
                    bestPixels_ = 0;
                }
            }
            current = symbols[i];
        }
        Emit(current);
        Emit(clear_ + 1);  // end of information
        if (pending_ > 0) data_.push_back(static_cast<uint8_t>(accumulator_));
        // The data in sub-blocks of at most 255 bytes.
        out.push_back(static_cast<uint8_t>(minCodeSize));
        for (size_t at = 0; at < data_.size(); at += 255) {
            size_t n = std::min<size_t>(255, data_.size() - at);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), data_.begin() + static_cast<ptrdiff_t>(at),
                       data_.begin() + static_cast<ptrdiff_t>(at + n));
        }
        out.push_back(0);
    }

private:
    static constexpr int kMaxCode = 4095;
    static constexpr int kCheckEvery = 256;  // codes between looks at a full table's yield
    static constexpr int kSlots = 1 << 13;

    void Reset() {
        next_ = clear_ + 2;
        bits_ = minCodeSize_ + 1;
        limit_ = 1 << bits_;
        ++generation_;
    }

    static uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> (32 - 13); }

    int Find(int prefix, int symbol) const {
        uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(symbol);
        for (uint32_t s = Slot(key);; s = (s + 1) & (kSlots - 1)) {
            if (stamp_[s] != generation_) return -1;
            if (key_[s] == key) return code_[s];
        }
    }

    void Insert(int prefix, int symbol, int code) {
        uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(symbol);
        uint32_t s = Slot(key);
        while (stamp_[s] == generation_) s = (s + 1) & (kSlots - 1);
        stamp_[s] = generation_;
        key_[s] = key;
        code_[s] = static_cast<int16_t>(code);
    }

    void Emit(int code) {
        accumulator_ |= static_cast<uint32_t>(code) << pending_;
        pending_ += bits_;
        while (pending_ >= 8) {
            data_.push_back(static_cast<uint8_t>(accumulator_));
            accumulator_ >>= 8;
            pending_ -= 8;
        }
        // The next code needs one bit more once the codes in use reach the
        // width: the reader widens at the same point.
        if (next_ >= limit_ && bits_ < 12) {
            ++bits_;
            limit_ <<= 1;
        }
    }

    std::vector<uint8_t>* out_ = nullptr;
    std::vector<uint8_t> data_;
    uint32_t accumulator_ = 0;
    int pending_ = 0;
    int clear_ = 0, minCodeSize_ = 0, next_ = 0, bits_ = 0, limit_ = 0;
    // Codes written since the table filled; the pixel where the last look
    // was, and the most pixels any stretch of kCheckEvery codes covered.
    int fullCodes_ = 0;
    size_t checkedAt_ = 0, bestPixels_ = 0;
    uint32_t generation_ = 0;
    uint32_t stamp_[kSlots] = {};
    uint32_t key_[kSlots] = {};
    int16_t code_[kSlots] = {};
};

// The colours of a block: at most 256, each with its entry.
class ColourTable {
public:
    ColourTable() { Clear(); }
    void Clear() {
        for (uint32_t& c : slotColour_) c = kNoColour;
        colours.clear();
    }
    // The entry of `colour`, or -1.
    int Find(uint32_t colour) const {
        const uint32_t h = Slot(colour);
        return slotColour_[h] == colour ? slotEntry_[h] : -1;
    }
    // The entry of `colour`, added when new (the table must have room).
    int Add(uint32_t colour) {
        uint32_t h = Slot(colour);
        if (slotColour_[h] == kNoColour) {
            slotColour_[h] = colour;
            slotEntry_[h] = static_cast<int>(colours.size());
            colours.push_back(colour);
        }
        return slotEntry_[h];
    }
    std::vector<uint32_t> colours;  // in order of first use

private:
    // Open addressing on the colour: there are at most 256, so a full
    // table has no free slot to stop at and the search stops after 256.
    uint32_t Slot(uint32_t colour) const {
        uint32_t h = (colour * 2654435761u) >> 24;
        for (int probes = 0; probes < 256 && slotColour_[h] != kNoColour && slotColour_[h] != colour; ++probes)
            h = (h + 1) & 255;
        return h;
    }
    int slotEntry_[256];
    uint32_t slotColour_[256];
};

GifEncoder::GifEncoder(int width, int height, bool plain)
    : FrameEncoder(width, height),
      plain_(plain),
      shown_(static_cast<size_t>(width) * height),
      next_(static_cast<size_t>(width) * height),
      globalTable_(std::make_unique<ColourTable>()),
      lzw_(std::make_unique<LzwWriter>()) {}

GifEncoder::~GifEncoder() = default;

bool GifEncoder::Fail(const std::string& what) {
    if (!failed_) {
        failed_ = true;
        error_ = what;
    }
    return false;
}

bool GifEncoder::Put(const std::vector<uint8_t>& bytes) {
    if (failed_) return false;
    if (!sink_->Write(bytes.data(), bytes.size())) return Fail("cannot write the GIF");
    return true;
}

bool GifEncoder::Begin(ByteSink& sink, std::string& error) {
    sink_ = &sink;
    begun_ = true;
    std::vector<uint8_t> header = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(header, width_);
    Put16(header, height_);
    // 8-bit colour; in a file, room for a global table of 256 entries,
    // written at the end, else none (every frame has its own).
    global_ = sink.Seekable() && !plain_;
    header.insert(header.end(), {static_cast<uint8_t>(global_ ? 0xF7 : 0x70), 0, 0});
    if (global_) header.insert(header.end(), 768, 0);
    // Loops for ever: NETSCAPE2.0, sub-block 1, count 0.
    static const char kLoop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";
    header.insert(header.end(), kLoop, kLoop + sizeof kLoop - 1);
    if (!Put(header)) {
        error = error_;
        return false;
    }
    return true;
}

bool GifEncoder::AddRows(const uint8_t* pixels, const uint8_t* const* rowDacs, int64_t time) {
    if (failed_ || !begun_) return false;
    const int64_t centis = Centis(time);
    uint32_t rgb[256];
    const uint8_t* tableOf = nullptr;  // the DAC `rgb` holds
    for (int y = 0; y < height_; ++y) {
        if (rowDacs[y] != tableOf) {
            tableOf = rowDacs[y];
            for (int c = 0; c < 256; ++c)
                rgb[c] = static_cast<uint32_t>(DacTo8(tableOf[c * 3])) << 16 | DacTo8(tableOf[c * 3 + 1]) << 8 |
                         DacTo8(tableOf[c * 3 + 2]);
        }
        const uint8_t* in = pixels + static_cast<size_t>(y) * width_;
        uint32_t* out = &next_[static_cast<size_t>(y) * width_];
        for (int x = 0; x < width_; ++x) out[x] = rgb[in[x]];
    }

    // The rectangle around what changed.
    int left = 0, top = 0, right = width_ - 1, bottom = height_ - 1;
    const bool whole = !havePrevious_ || plain_;
    if (!whole) {
        left = width_;
        right = -1;
        top = -1;
        for (int y = 0; y < height_; ++y) {
            const uint32_t* now = &next_[static_cast<size_t>(y) * width_];
            const uint32_t* before = &shown_[static_cast<size_t>(y) * width_];
            int first = 0, last = width_ - 1;
            while (first < width_ && now[first] == before[first]) ++first;
            if (first == width_) continue;
            while (now[last] == before[last]) --last;
            if (top < 0) top = y;
            bottom = y;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        if (top < 0) return true;  // nothing to see: the frame before stays longer
    }

    if (havePending_ && !WritePending(centis)) return false;
    pending_.clear();

    if (plain_) {
        // One table of the first row's DAC, every colour number as it is.
        Block b;
        b.width = width_;
        b.height = height_;
        for (int c = 0; c < 256; ++c)
            b.colours.push_back(static_cast<uint32_t>(DacTo8(rowDacs[0][c * 3])) << 16 |
                                DacTo8(rowDacs[0][c * 3 + 1]) << 8 | DacTo8(rowDacs[0][c * 3 + 2]));
        b.symbols.assign(pixels, pixels + static_cast<size_t>(width_) * height_);
        b.others = b.symbols;
        lzw_->Encode(b.symbols.data(), b.others.data(), b.symbols.size(), 8, b.data);
        pending_.push_back(std::move(b));
    } else {
        // Rows go into one block while the colours they draw, with a
        // transparent entry when some pixel is left as it was, fit in 256.
        ColourTable table;
        int blockTop = top;
        bool blockKeeps = false;
        std::vector<uint32_t> fresh;
        for (int y = top; y <= bottom; ++y) {
            const size_t row = static_cast<size_t>(y) * width_;
            fresh.clear();
            bool keeps = false;
            for (int x = left; x <= right; ++x) {
                const uint32_t colour = next_[row + x];
                if (!whole && colour == shown_[row + x])
                    keeps = true;
                else if (table.Find(colour) < 0 && std::find(fresh.begin(), fresh.end(), colour) == fresh.end())
                    fresh.push_back(colour);
            }
            const size_t needed = table.colours.size() + fresh.size() + ((blockKeeps || keeps) ? 1 : 0);
            if (y > blockTop && needed > 256) {
                pending_.emplace_back();
                PlanBlock(left, blockTop, right, y - 1, whole, pending_.back());
                table.Clear();
                blockTop = y;
                blockKeeps = false;
                fresh.clear();
                for (int x = left; x <= right; ++x)
                    if (whole || next_[row + x] != shown_[row + x]) table.Add(next_[row + x]);
            }
            for (uint32_t colour : fresh) table.Add(colour);
            blockKeeps = blockKeeps || keeps;
        }
        pending_.emplace_back();
        PlanBlock(left, blockTop, right, bottom, whole, pending_.back());
    }
    havePending_ = true;
    shown_.swap(next_);
    havePrevious_ = true;
    return true;
}

void GifEncoder::PlanBlock(int left, int top, int right, int bottom, bool whole, Block& b) {
    b.left = left;
    b.top = top;
    b.width = right - left + 1;
    b.height = bottom - top + 1;
    const size_t area = static_cast<size_t>(b.width) * b.height;
    b.symbols.resize(area);
    b.others.resize(area);
    ColourTable table;
    bool anyKept = false;
    for (int y = top; y <= bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * width_;
        for (int x = left; x <= right; ++x) {
            if (!whole && next_[row + x] == shown_[row + x])
                anyKept = true;
            else
                table.Add(next_[row + x]);
        }
    }
    // The transparent entry follows the colours; a table that uses all 256
    // entries leaves none for it, and then every pixel is drawn (a single
    // row shows at most 256 colours, so they fit).
    b.transparent = anyKept && table.colours.size() < 256 ? static_cast<int>(table.colours.size()) : -1;
    uint8_t* symbol = b.symbols.data();
    uint8_t* other = b.others.data();
    for (int y = top; y <= bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * width_;
        for (int x = left; x <= right; ++x, ++symbol, ++other) {
            const uint32_t colour = next_[row + x];
            if (b.transparent >= 0 && colour == shown_[row + x]) {
                *symbol = static_cast<uint8_t>(b.transparent);
                int entry = table.Find(colour);
                *other = static_cast<uint8_t>(entry >= 0 ? entry : b.transparent);
            } else {
                *symbol = *other = static_cast<uint8_t>(table.Add(colour));
            }
        }
    }
    b.colours = table.colours;
    const int localBits = BitsFor(static_cast<int>(b.colours.size()));
    b.data.clear();
    lzw_->Encode(b.symbols.data(), b.others.data(), area,
                 std::max(2, BitsFor(static_cast<int>(b.colours.size()) + (b.transparent >= 0 ? 1 : 0))), b.data);
    if (!global_) return;
    // The same block in the global table's entries, when they hold its
    // colours or have room for them, and it is smaller without a table.
    ColourTable& global = *globalTable_;
    size_t total = global.colours.size();
    for (uint32_t c : b.colours)
        if (global.Find(c) < 0) ++total;
    if (total > 256) return;
    int map[257];
    size_t added = global.colours.size();
    for (size_t e = 0; e < b.colours.size(); ++e) {
        int g = global.Find(b.colours[e]);
        map[e] = g >= 0 ? g : static_cast<int>(added++);
    }
    int transparent = -1;
    if (b.transparent >= 0) {
        // The lowest entry that no drawn pixel of this block uses, so that
        // it rarely widens the codes.
        bool used[257] = {};
        for (size_t e = 0; e < b.colours.size(); ++e) used[map[e]] = true;
        for (int g = 0; g < 256 && transparent < 0; ++g)
            if (!used[g]) transparent = g;
        if (transparent < 0) return;
        map[b.transparent] = transparent;
    }
    int highest = 0;
    for (size_t e = 0; e < b.colours.size(); ++e) highest = std::max(highest, map[e]);
    highest = std::max(highest, transparent);
    // An unchanged pixel may also be drawn as any global entry of its own
    // colour, where that continues a string.
    std::vector<uint8_t> symbols(area), others(area);
    size_t i = 0;
    for (int y = top; y <= bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * width_;
        for (int x = left; x <= right; ++x, ++i) {
            symbols[i] = static_cast<uint8_t>(map[b.symbols[i]]);
            others[i] = static_cast<uint8_t>(map[b.others[i]]);
            if (b.symbols[i] == b.transparent && b.others[i] == b.transparent) {
                int g = global.Find(next_[row + x]);
                if (g >= 0) others[i] = static_cast<uint8_t>(g);
            }
        }
    }
    scratch_.clear();
    lzw_->Encode(symbols.data(), others.data(), area, std::max(2, BitsFor(highest + 1)), scratch_);
    // The table has room for 256 colours only: a block takes its place in
    // it only when that saves a good part of a table of its own, so that
    // blocks that would save a whole one find room later.
    if (scratch_.size() + kGlobalSaving > b.data.size() + 3 * (size_t{1} << localBits)) return;
    for (uint32_t c : b.colours) global.Add(c);
    b.global = true;
    b.transparent = transparent;
    b.symbols.swap(symbols);
    b.others.swap(others);
    b.data.swap(scratch_);
}

bool GifEncoder::WritePending(int64_t untilCentis) {
    // Delays are written as the differences of rounded times, so they add
    // up to the true times and do not drift; a browser shows any delay
    // below 2 as 10, and the field holds 16 bits.
    int64_t delay = std::min<int64_t>(std::max<int64_t>(untilCentis - writtenCentis_, 2), 65535);
    writtenCentis_ += delay;
    for (size_t n = 0; n < pending_.size(); ++n) {
        const Block& b = pending_[n];
        const int blockDelay = n + 1 == pending_.size() ? static_cast<int>(delay) : 0;
        out_.clear();
        // Graphic control: drawn over the frame before, the delay, the
        // transparent entry.
        out_.insert(out_.end(), {0x21, 0xF9, 0x04, static_cast<uint8_t>(1 << 2 | (b.transparent >= 0 ? 1 : 0))});
        Put16(out_, blockDelay);
        out_.insert(out_.end(), {static_cast<uint8_t>(b.transparent >= 0 ? b.transparent : 0), 0});
        // The image, with its own table of a power of two entries (2 to
        // 256) unless it uses the global one; the transparent entry needs no
        // colour, so it may lie just past the table, as long as the code
        // size holds it.
        out_.push_back(0x2C);
        Put16(out_, b.left);
        Put16(out_, b.top);
        Put16(out_, b.width);
        Put16(out_, b.height);
        if (b.global) {
            out_.push_back(0);
        } else {
            const int colours = static_cast<int>(b.colours.size());
            const int tableBits = BitsFor(colours);
            out_.push_back(static_cast<uint8_t>(0x80 | (tableBits - 1)));
            for (int e = 0; e < (1 << tableBits); ++e) {
                uint32_t c = e < colours ? b.colours[static_cast<size_t>(e)] : 0;
                out_.insert(out_.end(),
                            {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
            }
        }
        out_.insert(out_.end(), b.data.begin(), b.data.end());
        if (!Put(out_)) return false;
        ++blocksWritten_;
    }
    ++framesWritten_;
    havePending_ = false;
    return true;
}

bool GifEncoder::Finish(int64_t endTime, std::string& error) {
    if (!failed_ && !havePending_) Fail("there is no picture to write");
    if (!failed_ && WritePending(Centis(endTime)) && Put({0x3B}) && global_) {
        // The global table, now that its colours are known, in the room
        // left for it after the screen descriptor.
        std::vector<uint8_t> table(768, 0);
        for (size_t e = 0; e < globalTable_->colours.size(); ++e) {
            uint32_t c = globalTable_->colours[e];
            table[e * 3] = static_cast<uint8_t>(c >> 16);
            table[e * 3 + 1] = static_cast<uint8_t>(c >> 8);
            table[e * 3 + 2] = static_cast<uint8_t>(c);
        }
        if (!sink_->Seek(13))
            Fail("cannot write the GIF's colour table");
        else
            Put(table);
    }
    error = error_;
    return !failed_;
}

}  // namespace host
