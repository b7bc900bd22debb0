// The frame-buffer primitives and the four segment kinds with any
// coordinates, any shadow depth and any picture under them: nothing is
// written outside the 64 000 bytes of the picture, no coloured pixel ever
// changes, and every call ends (a fill that ran for ever would be reported
// as a time-out by the fuzzer).
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "draw/primitives.h"
#include "draw/segments.h"
#include "fuzz/input_reader.h"
#include "machine/machine.h"

namespace {

void Require(bool ok, const char* what, int kind, uint32_t place = 0) {
    if (!ok) {
        fprintf(stderr, "primitives: %s (operation %d, offset %u)\n", what, kind, place);
        abort();
    }
}

// Mostly places on or near the picture, sometimes any 16-bit value.
class Reader : public InputReader {
public:
    using InputReader::InputReader;
    uint16_t Coordinate() {
        uint8_t how = Byte();
        uint16_t w = Word();
        if (how < 160) return static_cast<uint16_t>(w % 330);
        if (how < 224) return static_cast<uint16_t>(w % 1000);
        return w;
    }
};

pc::Machine& TheMachine() {
    static pc::Machine* machine = [] {
        pc::MachineConfig config;
        auto* m = new pc::Machine(config);
        pc::InstallMachine(m);
        return m;
    }();
    return *machine;
}

// The checking loops are this harness's own: left out of the coverage
// feedback, they neither guide the fuzzer nor cost it most of its time.
#define HARNESS_ONLY __attribute__((no_sanitize("coverage")))

// The picture under the drawing: empty, a repeated pattern, or sparse dots.
HARNESS_ONLY void FillPicture(Reader& in, uint8_t* fb) {
    uint8_t how = in.Byte() % 4;
    uint32_t seed = in.Word() | (static_cast<uint32_t>(in.Word()) << 16);
    uint8_t density = in.Byte();
    for (uint32_t i = 0; i < 65536; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint8_t r = static_cast<uint8_t>(seed >> 16);
        uint8_t v = 0;
        switch (how) {
            case 0: v = 0; break;
            case 1: v = ((i / 320 + i % 320) % (density % 16 + 2)) == 0 ? static_cast<uint8_t>(r | 1) : 0; break;
            case 2: v = r < density / 4 ? static_cast<uint8_t>(r | 1) : 0; break;
            case 3: v = (i % 320) == (density % 64) || (i / 320) % 13 == 0 ? 7 : 0; break;
        }
        fb[i] = v;
    }
    // The bytes beyond the picture: some empty, some not, so that a write
    // that strays there shows whatever it does.
    for (uint32_t i = PictureBytes; i < 65536; ++i) fb[i] = (i % 3 == 0) ? 0 : static_cast<uint8_t>(i);
}

// Every pixel that changed was empty, took the colour drawn and lies among
// the places given (lo to hi in steps of `step`); `before` is brought up to
// date. Returns what is wrong, or null.
HARNESS_ONLY const char* CheckChanges(const uint8_t* fb, std::vector<uint8_t>& before, uint8_t colour, uint32_t lo,
                                      uint32_t hi, uint32_t step, uint32_t& where) {
    for (uint32_t i = 0; i < PictureBytes; ++i) {
        // Block by block, so that the pixels left alone cost little.
        if (i % 64 == 0 && memcmp(fb + i, before.data() + i, 64) == 0) {
            i += 63;
            continue;
        }
        if (fb[i] == before[i]) continue;
        where = i;
        if (before[i] != 0) return "a coloured pixel changed";
        if (fb[i] != colour) return "a pixel took another colour than the one drawn";
        if (i < lo || i > hi || (i - lo) % step != 0) return "a pixel changed outside the primitive's places";
        before[i] = fb[i];
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pc::Machine& machine = TheMachine();
    uint8_t* fb = machine.MutableFrameBuffer();
    Reader in(data, size);
    FillPicture(in, fb);
    std::vector<uint8_t> before(fb, fb + 65536);
    const std::vector<uint8_t> beyond(fb + PictureBytes, fb + 65536);

    for (int op = 0; op < 24 && in.More(); ++op) {
        int kind = in.Byte() % 10;
        ShadowDepth = in.Byte() < 200 ? static_cast<uint16_t>(in.Byte() % 5) : in.Word();
        // The primitives draw into empty pixels; colour 0 would leave them
        // empty and is never drawn with.
        uint8_t colour = static_cast<uint8_t>(in.Byte() | 1);
        uint16_t c[9];
        for (uint16_t& v : c) v = in.Coordinate();
        // Where a primitive with a place of its own may write.
        uint32_t lo = 0, hi = 65536, step = 1;
        switch (kind) {
            case 0:
                PlotIfEmpty(c[0], c[1], colour);
                lo = hi = static_cast<uint32_t>(c[1]) * 320 + c[0];
                break;
            case 1: {
                HSpan(c[0], c[1], c[2], colour);
                uint16_t a = c[0] < c[1] ? c[0] : c[1], b = c[0] < c[1] ? c[1] : c[0];
                lo = static_cast<uint32_t>(c[2]) * 320 + a;
                hi = static_cast<uint32_t>(c[2]) * 320 + b;
                break;
            }
            case 2: {
                VSpan(c[0], c[1], c[2], colour);
                uint16_t a = c[1] < c[2] ? c[1] : c[2], b = c[1] < c[2] ? c[2] : c[1];
                lo = static_cast<uint32_t>(a) * 320 + c[0];
                hi = static_cast<uint32_t>(b) * 320 + c[0];
                step = 320;
                break;
            }
            case 3: LineIfEmpty(c[0], c[1], c[2], c[3], colour); break;
            case 4: FillDown(c[0], c[1], colour); break;
            case 5: {
                // Its seed must be an empty pixel of the picture.
                uint16_t seed = static_cast<uint16_t>((static_cast<uint32_t>(c[0]) * 320 + c[1]) % PictureBytes);
                if (fb[seed] != 0) break;
                uint16_t middle = FillRun(seed, colour);
                Require(middle < PictureBytes && fb[middle] == colour, "FillRun's middle is not in its run", kind,
                        middle);
                break;
            }
            case 6: BarSegment(c[0], c[1], c[2], colour); break;
            case 7: SlantSegment(c[0], c[1], c[2], c[3], c[4], colour); break;
            case 8: Curve3Segment(c[0], c[1], c[2], c[3], c[4], c[5], colour); break;
            case 9: Curve6Segment(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], colour); break;
        }
        Require(memcmp(fb + PictureBytes, beyond.data(), beyond.size()) == 0, "a byte beyond the picture changed",
                kind);
        uint32_t where = 0;
        const char* problem = CheckChanges(fb, before, colour, lo, hi, step, where);
        Require(problem == nullptr, problem, kind, where);
    }
    ShadowDepth = 0;
    return 0;
}
