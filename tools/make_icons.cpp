// Makes the program's icons from pictures the program itself saved
// (`palwave --snapshot=FRAME:FILE.png`, indexed, the DAC as palette):
// takes the picture in which the emblem is brightest, cuts it to the
// emblem and its shadow (every other pixel clear), centres that on a
// square and reduces it to each size asked for; below 48 pixels the
// emblem is made taller and its pixels opaque or clear, so that it reads.
//
//   make-icons OUTDIR SIZE,SIZE,... PICTURE.png...
//   writes OUTDIR/NxN/apps/palwave.png for each size N
//
// A reduced pixel is the mean of the source pixels it covers, weighted by
// the area it covers of each, on the 8-bit values with their opacity
// (transparent pixels add nothing to the colour).
#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Icons smaller than this are drawn for their size (see main).
constexpr int kSmallIcon = 48;

// The emblem's rows (1 to 56) and its four shadow steps (103 to 106).
bool IsEmblem(uint8_t index) { return (index >= 1 && index <= 56) || (index >= 103 && index <= 106); }

struct Indexed {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t palette[256][3] = {};
};

bool ReadIndexed(const char* path, Indexed& picture, std::string& error) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        error = std::string(path) + ": " + strerror(errno);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        error = std::string(path) + ": not a readable PNG";
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        error = std::string(path) + ": not an 8-bit indexed picture";
        return false;
    }
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count && i < 256; ++i) {
        picture.palette[i][0] = colours[i].red;
        picture.palette[i][1] = colours[i].green;
        picture.palette[i][2] = colours[i].blue;
    }
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    std::vector<png_bytep> rows(picture.height);
    for (int y = 0; y < picture.height; ++y) rows[y] = &picture.pixels[static_cast<size_t>(y) * picture.width];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}

// Mean brightness (0 to 255) of the emblem's pixels; -1 without any.
double EmblemBrightness(const Indexed& picture) {
    double sum = 0;
    long count = 0;
    for (uint8_t index : picture.pixels) {
        if (index < 1 || index > 56) continue;
        sum += (picture.palette[index][0] + picture.palette[index][1] + picture.palette[index][2]) / 3.0;
        ++count;
    }
    return count ? sum / count : -1;
}

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // colour premultiplied by opacity
};

bool WriteRgba(const std::string& path, int size, const std::vector<uint8_t>& pixels) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = size;
    image.height = size;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

bool MakeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: make-icons OUTDIR SIZE,SIZE,... PICTURE.png...\n");
        return 2;
    }
    std::vector<int> sizes;
    for (const char* p = argv[2]; *p;) {
        char* end = nullptr;
        long size = strtol(p, &end, 10);
        if (end == p || size < 1 || size > 1024 || (*end && *end != ',')) {
            fprintf(stderr, "make-icons: bad size list '%s'\n", argv[2]);
            return 2;
        }
        sizes.push_back(static_cast<int>(size));
        p = *end ? end + 1 : end;
    }

    Indexed best;
    double bestBrightness = -1;
    std::string bestName;
    for (int i = 3; i < argc; ++i) {
        Indexed picture;
        std::string error;
        if (!ReadIndexed(argv[i], picture, error)) {
            fprintf(stderr, "make-icons: %s\n", error.c_str());
            return 1;
        }
        double brightness = EmblemBrightness(picture);
        if (brightness > bestBrightness) {
            bestBrightness = brightness;
            best = picture;
            bestName = argv[i];
        }
    }
    if (bestBrightness < 0) {
        fprintf(stderr, "make-icons: no picture shows the emblem\n");
        return 1;
    }

    int left = best.width, top = best.height, right = -1, bottom = -1;
    for (int y = 0; y < best.height; ++y)
        for (int x = 0; x < best.width; ++x)
            if (IsEmblem(best.pixels[static_cast<size_t>(y) * best.width + x])) {
                if (x < left) left = x;
                if (x > right) right = x;
                if (y < top) top = y;
                if (y > bottom) bottom = y;
            }
    const int cropWidth = right - left + 1, cropHeight = bottom - top + 1;
    // The emblem's pixels, every other one clear.
    std::vector<Rgba> crop(static_cast<size_t>(cropWidth) * cropHeight);
    for (int y = 0; y < cropHeight; ++y)
        for (int x = 0; x < cropWidth; ++x) {
            uint8_t index = best.pixels[static_cast<size_t>(top + y) * best.width + left + x];
            if (!IsEmblem(index)) continue;
            Rgba& p = crop[static_cast<size_t>(y) * cropWidth + x];
            p = {double(best.palette[index][0]), double(best.palette[index][1]), double(best.palette[index][2]), 1.0};
        }
    printf("make-icons: %s (emblem brightness %.0f of 255), emblem %d x %d at %d,%d\n", bestName.c_str(),
           bestBrightness, cropWidth, cropHeight, left, top);

    for (int size : sizes) {
        // The emblem spans the width, centred, at its own shape. A small
        // icon is drawn for its size: the emblem, some three times as wide
        // as high, would be a faint band of a few rows, so it is made
        // taller (at least 5/8 of the side) and each pixel either opaque
        // or clear, its colour the mean of the emblem under it.
        const bool small = size < kSmallIcon;
        const int outWidth = size;
        int outHeight = static_cast<int>(double(size) * cropHeight / cropWidth + 0.5);
        if (small && outHeight * 8 < size * 5) outHeight = (size * 5 + 7) / 8;
        if (outHeight > size) outHeight = size;
        const int outTop = (size - outHeight) / 2;
        // Output pixel (ox, oy) covers source [ox * scaleX, (ox + 1) * scaleX)
        // across, likewise down.
        const double scaleX = double(cropWidth) / outWidth, scaleY = double(cropHeight) / outHeight;
        std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
        for (int oy = 0; oy < outHeight; ++oy)
            for (int ox = 0; ox < outWidth; ++ox) {
                Rgba sum;
                double y0 = oy * scaleY, y1 = (oy + 1) * scaleY, x0 = ox * scaleX, x1 = (ox + 1) * scaleX;
                for (int sy = int(y0); sy < cropHeight && sy < y1; ++sy) {
                    double wy = (sy + 1 < y1 ? sy + 1 : y1) - (sy > y0 ? sy : y0);
                    for (int sx = int(x0); sx < cropWidth && sx < x1; ++sx) {
                        double w = wy * ((sx + 1 < x1 ? sx + 1 : x1) - (sx > x0 ? sx : x0));
                        const Rgba& p = crop[static_cast<size_t>(sy) * cropWidth + sx];
                        sum.r += w * p.r * p.a;
                        sum.g += w * p.g * p.a;
                        sum.b += w * p.b * p.a;
                        sum.a += w * p.a;
                    }
                }
                const double cover = sum.a / (scaleX * scaleY);
                uint8_t* o = &out[(static_cast<size_t>(outTop + oy) * size + ox) * 4];
                if (sum.a > 0) {
                    o[0] = static_cast<uint8_t>(sum.r / sum.a + 0.5);
                    o[1] = static_cast<uint8_t>(sum.g / sum.a + 0.5);
                    o[2] = static_cast<uint8_t>(sum.b / sum.a + 0.5);
                }
                o[3] = small ? (cover >= 0.5 ? 255 : 0) : static_cast<uint8_t>(cover * 255 + 0.5);
                if (o[3] == 0) o[0] = o[1] = o[2] = 0;
            }
        std::string folder = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        if (!MakeFolders(folder) || !WriteRgba(folder + "/palwave.png", size, out)) {
            fprintf(stderr, "make-icons: cannot write %s/palwave.png\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}
