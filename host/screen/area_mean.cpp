#include "host/screen/area_mean.h"

#include <algorithm>

namespace host {

std::vector<AreaSpan> AreaSpans(int count, int outCount) {
    std::vector<AreaSpan> spans(static_cast<size_t>(outCount));
    for (int j = 0; j < outCount; ++j) {
        int64_t begin = static_cast<int64_t>(j) * count, end = begin + count;
        AreaSpan& s = spans[static_cast<size_t>(j)];
        s.first = static_cast<int>(begin / outCount);
        for (int i = s.first; static_cast<int64_t>(i) * outCount < end; ++i) {
            int64_t from = static_cast<int64_t>(i) * outCount, to = from + outCount;
            if (from < begin) from = begin;
            if (to > end) to = end;
            s.weight.push_back(static_cast<int>(to - from));
        }
    }
    return spans;
}

void AreaMean(const uint32_t* source, int width, int height, int outWidth, int outHeight, std::vector<uint32_t>& out) {
    out.assign(static_cast<size_t>(outWidth) * outHeight, 0);
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return;
    std::vector<AreaSpan> columns = AreaSpans(width, outWidth), rows = AreaSpans(height, outHeight);
    // Sums of one band of rows, per output column and channel.
    std::vector<int64_t> sums(static_cast<size_t>(outWidth) * 3);
    const int64_t total = static_cast<int64_t>(width) * height;
    for (int oy = 0; oy < outHeight; ++oy) {
        const AreaSpan& band = rows[static_cast<size_t>(oy)];
        std::fill(sums.begin(), sums.end(), 0);
        for (size_t k = 0; k < band.weight.size(); ++k) {
            const uint32_t* line = source + static_cast<size_t>(band.first + static_cast<int>(k)) * width;
            int64_t wy = band.weight[k];
            for (int ox = 0; ox < outWidth; ++ox) {
                const AreaSpan& cell = columns[static_cast<size_t>(ox)];
                int64_t r = 0, g = 0, b = 0;
                for (size_t m = 0; m < cell.weight.size(); ++m) {
                    uint32_t c = line[cell.first + static_cast<int>(m)];
                    int64_t wx = cell.weight[m];
                    r += wx * (c >> 16 & 0xFF);
                    g += wx * (c >> 8 & 0xFF);
                    b += wx * (c & 0xFF);
                }
                int64_t* s = &sums[static_cast<size_t>(ox) * 3];
                s[0] += wy * r;
                s[1] += wy * g;
                s[2] += wy * b;
            }
        }
        for (int ox = 0; ox < outWidth; ++ox) {
            const int64_t* s = &sums[static_cast<size_t>(ox) * 3];
            auto mean = [&](int64_t v) { return static_cast<uint32_t>((v + total / 2) / total); };
            out[static_cast<size_t>(oy) * outWidth + ox] = mean(s[0]) << 16 | mean(s[1]) << 8 | mean(s[2]);
        }
    }
}

}  // namespace host
