// Frames as kitty graphics images: what we send, read back as a terminal
// reads it (the chunks joined, base64 and zlib undone), is the snapshot of
// the frame at the integer scale, a torn frame too; two ids take turns and
// each frame takes away the one before with its data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "frame_support.h"
#include "host/launcher/program_run.h"
#include "host/record/snapshot.h"
#include "host/screen/text_picture.h"
#include "host/terminal/kitty_image.h"
#include "machine/machine.h"
#include "test_support.h"

namespace {

// One control sequence of ours: a cursor move or a graphics command.
struct Command {
    // Tells the two kinds apart: a cursor move fills row and column and leaves keys empty, a
    // graphics command fills keys and perhaps payload. Collect looks at this first.
    bool move = false;
    int row = 0, column = 0;  // of a move, from 1
    // Values stay text as they were sent, so the tests compare "24" and not 24.
    std::map<std::string, std::string> keys;
    std::string payload;
};

// Splits `out` into its sequences; anything else in it fails the test.
std::vector<Command> Parse(const std::string& out) {
    std::vector<Command> commands;
    size_t at = 0;
    while (at < out.size()) {
        Command c;
        if (out.compare(at, 2, "\x1b[") == 0) {
            // ESC[3;8H gives row 3 and column 8, and reading goes on after the H.
            size_t end = out.find('H', at);
            EXPECT_NE(end, std::string::npos);
            // EXPECT_NE records the failure and goes on, so the loop has to be left here: npos + 1
            // wraps to 0, and the split would begin again from the start for ever.
            if (end == std::string::npos) break;
            EXPECT_EQ(sscanf(out.substr(at + 2, end - at - 2).c_str(), "%d;%d", &c.row, &c.column), 2);
            c.move = true;
            at = end + 1;
        } else if (out.compare(at, 3, "\x1b_G") == 0) {
            size_t end = out.find("\x1b\\", at);
            EXPECT_NE(end, std::string::npos) << "an unterminated graphics command";
            if (end == std::string::npos) break;
            std::string body = out.substr(at + 3, end - at - 3);
            size_t semicolon = body.find(';');
            // Without a semicolon the position is npos and substr takes the whole body: a command
            // of control keys alone, its payload left empty.
            std::string control = body.substr(0, semicolon);
            if (semicolon != std::string::npos) c.payload = body.substr(semicolon + 1);
            size_t k = 0;
            while (k < control.size()) {
                size_t comma = control.find(',', k);
                // The last pair has no comma after it; the end of the text stands in for one, and
                // k then passes the size and ends the loop.
                if (comma == std::string::npos) comma = control.size();
                std::string pair = control.substr(k, comma - k);
                size_t eq = pair.find('=');
                EXPECT_NE(eq, std::string::npos) << pair;
                c.keys[pair.substr(0, eq)] = pair.substr(eq + 1);
                k = comma + 1;
            }
            at = end + 2;
        } else {
            ADD_FAILURE() << "stray byte " << static_cast<int>(static_cast<uint8_t>(out[at])) << " at " << at;
            break;
        }
        commands.push_back(c);
    }
    return commands;
}

// Gathers six bits a character and gives out a byte whenever eight or more are waiting. For
// "Zg==", Z is 25 and g is 32, so bits is 25 * 64 + 32 = 1632 with 12 waiting; 1632 >> 4 is 102,
// the letter f. The four bits left over are dropped, and so is everything from the first = on.
std::string DecodeBase64(const std::string& text) {
    auto value = [](char ch) -> int {
        if (ch >= 'A' && ch <= 'Z') return ch - 'A';
        if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
        if (ch >= '0' && ch <= '9') return ch - '0' + 52;
        if (ch == '+') return 62;
        if (ch == '/') return 63;
        return -1;
    };
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char ch : text) {
        if (ch == '=') break;
        int v = value(ch);
        EXPECT_GE(v, 0) << "not base64: " << ch;
        // Bits already given out are not cleared: they move up and off the unsigned 32 bits, and
        // the mask below keeps them out of the byte. At most 12 are waiting at a time, so nothing
        // still needed is lost.
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// A transmitted image as the terminal gets it, its chunks checked as the
// protocol asks them.
struct Image {
    // Size, format and id are read from here; of the later chunks Collect checks q and m and keeps
    // the payload.
    std::map<std::string, std::string> keys;  // of its first chunk
    std::vector<uint8_t> rgb;
};

// The images and deletions in `commands` from `first` on; `moves` the cursor
// moves before them.
void Collect(const std::vector<Command>& commands, std::vector<Image>& images, std::vector<std::string>& deleted,
             std::vector<Command>* moves = nullptr) {
    // These three carry an image from chunk to chunk. The results go out through the references
    // because ASSERT_TRUE below needs a function that returns void. They are added to what the
    // vectors hold, so a caller that uses them again empties them first.
    std::string encoded;
    Image image;
    bool inImage = false;
    for (const Command& c : commands) {
        if (c.move) {
            if (moves) moves->push_back(c);
            continue;
        }
        // A deletion is looked for only between images. Inside one, each graphics command is taken
        // for a chunk, so a deletion sent there would have to pass the chunk checks.
        if (!inImage && c.keys.count("a") && c.keys.at("a") == "d") {
            EXPECT_EQ(c.keys.at("d"), "I") << "deleted with its data";
            EXPECT_EQ(c.keys.count("q") ? c.keys.at("q") : "", "2");
            deleted.push_back(c.keys.at("i"));
            continue;
        }
        if (!inImage) {
            image = Image();
            image.keys = c.keys;
            encoded.clear();
            inImage = true;
        }
        EXPECT_LE(c.payload.size(), host::KittyImageWriter::kChunkBytes);
        EXPECT_EQ(c.keys.count("q") ? c.keys.at("q") : "", "2") << "every chunk asks for no reply";
        // Has to stop the function, since at("m") below throws when the key is absent.
        ASSERT_TRUE(c.keys.count("m"));
        encoded += c.payload;
        if (c.keys.at("m") == "1") {
            // Four characters carry three whole bytes, so a chunk of such a length needs no
            // padding. Padding in the middle would cut the joined text short, as DecodeBase64
            // stops at the first =.
            EXPECT_EQ(c.payload.size() % 4, 0u) << "a chunk that is not the last";
            continue;
        }
        EXPECT_EQ(c.keys.at("m"), "0");
        inImage = false;
        std::string deflated = DecodeBase64(encoded);
        // Three bytes a pixel: 320 x 240 at scale 2 is 640 x 480 x 3 = 921600.
        const size_t size = std::stoul(image.keys.at("s")) * std::stoul(image.keys.at("v")) * 3;
        image.rgb.resize(size);
        // Goes in as the room in rgb and comes back as the bytes written. Too much data makes
        // uncompress fail, too little shows in the comparison after it.
        uLongf length = size;
        EXPECT_EQ(
            uncompress(image.rgb.data(), &length, reinterpret_cast<const Bytef*>(deflated.data()), deflated.size()),
            Z_OK);
        EXPECT_EQ(length, size);
        images.push_back(image);
    }
    EXPECT_FALSE(inImage) << "an image left unfinished";
}

// Every pixel of `image` is the snapshot's pixel that it enlarges.
void ExpectScaled(const Image& image, const testing_support::Png& snapshot, int scale) {
    // Both sizes must hold before the loops, which index rgb by the snapshot's size times the
    // scale.
    ASSERT_EQ(image.keys.at("s"), std::to_string(snapshot.width * scale));
    ASSERT_EQ(image.keys.at("v"), std::to_string(snapshot.height * scale));
    const int width = snapshot.width * scale;
    int wrong = 0;
    for (int y = 0; y < snapshot.height * scale; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t got = image.rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
                // Integer division finds the source pixel: at scale 3, columns 6, 7 and 8 all come
                // from column 2.
                uint8_t want = snapshot.rgb[(static_cast<size_t>(y / scale) * snapshot.width + x / scale) * 3 + c];
                // Every difference is counted, but only the first five are described, so a picture
                // that is wrong all over does not flood the log.
                if (got != want && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " component " << c << ": " << int(got)
                                  << ", the snapshot has " << int(want);
            }
    EXPECT_EQ(wrong, 0);
}

TEST(KittyImage, AFrameReadBackIsItsSnapshotAtEachScaleAndATornFrameToo) {
    struct Case {
        const char* name;
        pc::Bus bus;
        const char* tail;
        uint32_t frame;
        bool torn;
    };
    const Case cases[] = {
        {"the instant bus", pc::Bus::Instant, "D", 300, false},
        {"a torn frame on the xt bus with S0", pc::Bus::Xt, "D S0", 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::IndexedPicture shown;
        testing_support::Png snapshot;
        testing_support::RunToFrame(c.bus, c.tail, c.frame, shown, snapshot);
        ASSERT_EQ(snapshot.width, 320);
        ASSERT_EQ(snapshot.height, 240);
        // Palettes that begin at a later row are what makes a frame torn. Were there none in the
        // torn case, it would pass without testing what it is for.
        EXPECT_EQ(!shown.laterRows.empty(), c.torn) << "the frame is as torn as the case needs";
        for (int scale : {1, 2, 3}) {
            SCOPED_TRACE("scale " + std::to_string(scale));
            std::vector<uint8_t> rgb;
            host::ScaledRgb(shown, scale, rgb);
            host::KittyImageWriter writer;
            std::string out;
            // Column 7 and row 2 count from 0, in that order; the cursor move counts from 1 and
            // puts the row first, hence row 3 and column 8 below. The writer is new for each
            // scale, so it has no earlier image to delete.
            writer.Frame(rgb.data(), shown.width * scale, shown.height * scale, 7, 2, out);
            std::vector<Image> images;
            std::vector<std::string> deleted;
            std::vector<Command> moves;
            Collect(Parse(out), images, deleted, &moves);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_TRUE(deleted.empty()) << "nothing was shown before";
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0].row, 3);
            EXPECT_EQ(moves[0].column, 8);
            const Image& image = images[0];
            EXPECT_EQ(image.keys.at("a"), "T");
            EXPECT_EQ(image.keys.at("f"), "24");
            EXPECT_EQ(image.keys.at("o"), "z");
            EXPECT_EQ(image.keys.at("C"), "1") << "the cursor stays";
            ExpectScaled(image, snapshot, scale);
        }
    }
}

// Noise does not compress: many chunks, the last a part of one.
std::vector<uint8_t> Noise(int width, int height, uint32_t seed) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (uint8_t& b : rgb) {
        // The product wraps in 32 bits, as such a generator needs. The byte comes from bits 16 to
        // 23 because the lowest bits repeat after a few steps. The same seed gives the same
        // picture, so a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return rgb;
}

TEST(KittyImage, TwoIdsTakeTurnsAndEachFrameDeletesTheOneBeforeWithItsData) {
    // One writer for all the frames: it has to remember which id is on the screen.
    host::KittyImageWriter writer;
    std::string previousId;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Sizes that change, as after a resize; 61 x 47 x 3 bytes of noise
        // take three chunks.
        const int width = 61 + frame, height = 47;
        std::vector<uint8_t> rgb = Noise(width, height, static_cast<uint32_t>(frame));
        std::string out;
        writer.Frame(rgb.data(), width, height, frame, 0, out);
        std::vector<Command> commands = Parse(out);
        ASSERT_FALSE(commands.empty());
        // The deletion, when there is one, comes last: after the new image.
        std::vector<Image> images;
        std::vector<std::string> deleted;
        Collect(commands, images, deleted);
        ASSERT_EQ(images.size(), 1u);
        // Counts the commands with an m key, which Collect asks of each chunk; cursor moves have
        // no keys at all.
        EXPECT_GE(std::count_if(commands.begin(), commands.end(), [](const Command& c) { return c.keys.count("m"); }),
                  3)
            << "noise takes several chunks";
        EXPECT_EQ(images[0].rgb, rgb);
        const std::string id = images[0].keys.at("i");
        EXPECT_EQ(id, std::to_string(writer.ShownId()));
        EXPECT_EQ(images[0].keys.at("p"), "1") << "one placement, the same for both ids";
        if (previousId.empty()) {
            EXPECT_TRUE(deleted.empty());
        } else {
            // The new image is sent while the old one still shows. With one id for both, the
            // deletion that follows would name the new image too.
            EXPECT_NE(id, previousId);
            ASSERT_EQ(deleted, std::vector<std::string>{previousId});
            // Collect sorts images and deletions into separate lists and loses their order, so the
            // order is checked on the commands themselves.
            EXPECT_EQ(commands.back().keys.at("a"), "d") << "the old image goes only after the new one is sent";
        }
        previousId = id;
    }
    // Clearing deletes the last one, once.
    std::string out;
    writer.Clear(out);
    std::vector<Image> images;
    std::vector<std::string> deleted;
    Collect(Parse(out), images, deleted);
    EXPECT_EQ(deleted, std::vector<std::string>{previousId});
    // Id 0 stands for no image shown, which is why the second Clear writes nothing.
    EXPECT_EQ(writer.ShownId(), 0u);
    out.clear();
    writer.Clear(out);
    EXPECT_EQ(out, "");
    // A screen lost: the next frame deletes nothing.
    std::vector<uint8_t> rgb = Noise(4, 4, 9);
    // Sent only to give the writer an image to remember. Without Forget the next frame would
    // delete it, as the frames above do.
    writer.Frame(rgb.data(), 4, 4, 0, 0, out);
    writer.Forget();
    out.clear();
    writer.Frame(rgb.data(), 4, 4, 0, 0, out);
    deleted.clear();
    images.clear();
    Collect(Parse(out), images, deleted);
    EXPECT_TRUE(deleted.empty());
}

TEST(KittyImage, Base64OfEveryLengthOfPadding) {
    // Lengths 0 to 6 leave remainders of 0, 1 and 2 bytes, so no padding, two = and one = all
    // occur. The last entry gives its length because a plain literal would end at the zero byte;
    // its bytes of 0x80 and more would show a sign carried into the bits, and it needs the slash.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        std::string out = "x";  // appended to what is there
        host::AppendBase64(reinterpret_cast<const uint8_t*>(c.first.data()), c.first.size(), out);
        EXPECT_EQ(out, "x" + c.second) << "of \"" << c.first << "\"";
    }
}

}  // namespace
