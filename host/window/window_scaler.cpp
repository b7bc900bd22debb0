#include "host/window/window_scaler.h"

#include <string.h>

#include <algorithm>

namespace host {

void ChangedRowScaler::Scale(const IndexedPicture& picture, const uint32_t colours[256], uint32_t* pixels, int pitch,
                             const ViewRect& view, std::vector<ViewRect>& drawn, const uint32_t* laterColours) {
    drawn.clear();
    const int width = picture.width, height = picture.height;
    if (view.w <= 0 || view.h <= 0 || width <= 0 || height <= 0) return;
    // The frame's colour tables: the one of the picture, and for a frame that
    // tore, one more from each row where the colours changed on.
    const size_t tables = 1 + (laterColours ? picture.laterRows.size() : 0);
    auto table = [&](size_t t) { return t == 0 ? colours : laterColours + 256 * (t - 1); };
    auto tableOfRow = [&](int y) {
        size_t t = 0;
        while (t + 1 < tables && picture.laterRows[t].firstRow <= y) ++t;
        return t;
    };
    size_t size = static_cast<size_t>(width) * height;
    bool all = shown_.size() != size || width != width_ || height != height_ || view.x != view_.x ||
               view.y != view_.y || view.w != view_.w || view.h != view_.h;
    if (all) {
        shown_.assign(size, 0);
        used_.assign(static_cast<size_t>(height) * 4, 0);
        rowTable_.assign(static_cast<size_t>(height), 0);
        width_ = width;
        height_ = height;
        view_ = view;
        columns_.assign(view.w % width == 0 ? 0 : static_cast<size_t>(view.w), 0);
        for (size_t x = 0; x < columns_.size(); ++x)
            columns_[x] = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * width / (2 * view.w));
    }
    // Which colour numbers differ between a table of this frame and one of
    // the last, for the pairs that rows use (one pair but for torn frames).
    diffs_.assign(tables * std::max<size_t>(lastTables_.size() / 256, 1), Diff());
    auto changedColours = [&](size_t now, size_t before) -> const Diff& {
        Diff& d = diffs_[now * std::max<size_t>(lastTables_.size() / 256, 1) + before];
        if (!d.known) {
            const uint32_t* a = table(now);
            const uint32_t* b = &lastTables_[before * 256];
            for (int i = 0; i < 256; ++i)
                if (a[i] != b[i]) d.bits[i >> 6] |= uint64_t{1} << (i & 63);
            d.known = true;
        }
        return d;
    };
    if (lastTables_.empty()) all = true;
    changed_.assign(static_cast<size_t>(height), all ? 1 : 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = &picture.pixels[static_cast<size_t>(y) * width];
        uint8_t* last = &shown_[static_cast<size_t>(y) * width];
        uint64_t* used = &used_[static_cast<size_t>(y) * 4];
        size_t t = tableOfRow(y);
        if (all || memcmp(source, last, static_cast<size_t>(width)) != 0) {
            memcpy(last, source, static_cast<size_t>(width));
            used[0] = used[1] = used[2] = used[3] = 0;
            for (int x = 0; x < width; ++x) used[source[x] >> 6] |= uint64_t{1} << (source[x] & 63);
            changed_[y] = 1;
        } else {
            const Diff& d = changedColours(t, rowTable_[y]);
            if ((used[0] & d.bits[0]) | (used[1] & d.bits[1]) | (used[2] & d.bits[2]) | (used[3] & d.bits[3]))
                changed_[y] = 1;
        }
        rowTable_[y] = t;
    }
    lastTables_.resize(tables * 256);
    for (size_t t = 0; t < tables; ++t) memcpy(&lastTables_[t * 256], table(t), sizeof(uint32_t) * 256);

    int previousSource = -1;
    const uint32_t* previousRow = nullptr;
    for (int y = 0; y < view.h; ++y) {
        int sourceRow = static_cast<int>(static_cast<int64_t>(y) * height / view.h);  // as the plain scaler
        uint32_t* row = pixels + static_cast<size_t>(view.y + y) * pitch + view.x;
        if (!changed_[sourceRow]) {
            previousSource = -1;
            continue;
        }
        if (sourceRow == previousSource) {
            memcpy(row, previousRow, sizeof(uint32_t) * view.w);
        } else {
            const uint8_t* source = &picture.pixels[static_cast<size_t>(sourceRow) * width];
            const uint32_t* colour = table(tableOfRow(sourceRow));
            if (columns_.empty()) {
                const int repeat = view.w / width;
                uint32_t* out = row;
                for (int x = 0; x < width; ++x) {
                    uint32_t c = colour[source[x]];
                    for (int k = 0; k < repeat; ++k) *out++ = c;
                }
            } else {
                for (int x = 0; x < view.w; ++x) row[x] = colour[source[columns_[x]]];
            }
        }
        previousSource = sourceRow;
        previousRow = row;
        if (!drawn.empty() && drawn.back().y + drawn.back().h == view.y + y)
            ++drawn.back().h;
        else
            drawn.push_back({view.x, view.y + y, view.w, 1});
    }
}

}  // namespace host
