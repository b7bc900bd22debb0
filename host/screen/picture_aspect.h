// Pictures as a person saw them: the PC shows every mode on a 4:3 screen,
// so a 320 x 200 or 720 x 400 picture is drawn taller than it is stored.
// Enlarging repeats whole pixels only, so the picture stays indexed and
// every pixel keeps its colour number.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace host {

enum class Aspect { Square, FourThree };

// A rectangle of a view: dots of a window, cells of a terminal.
struct ViewRect {
    int x, y, w, h;
};

// The largest 4:3 rectangle inside a width x height area, centred.
ViewRect FitFourThree(int width, int height);

// Reads "1:1" or "4:3".
bool ParseAspect(const std::string& text, Aspect& aspect);

// The height of a picture `width` wide that shows `height` stored rows at
// `aspect` (4:3: three quarters of the width, never fewer rows than stored).
int AspectHeight(int width, int height, Aspect aspect);

// The stored row that row `k` of such a picture shows.
inline int SourceRow(int k, int height, int shownHeight) {
    return static_cast<int>(static_cast<int64_t>(k) * height / shownHeight);
}

// `pixels` (width x height colour numbers) enlarged `scale` times, then
// given the rows of `aspect`: every column `scale` times, row k of the
// result is row floor(k x scale x height / outHeight) of the enlarged
// picture. Sets outWidth and outHeight.
void EnlargePicture(const uint8_t* pixels, int width, int height, int scale, Aspect aspect, std::vector<uint8_t>& out,
                    int& outWidth, int& outHeight);

}  // namespace host
