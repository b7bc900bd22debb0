#include "host/record/encoder_thread.h"

#include <string.h>

namespace host {

EncoderThread::EncoderThread(FrameEncoder& encoder, int scale, Aspect aspect, size_t capacity,
                             std::function<int64_t()> bytes, bool pairs)
    : encoder_(encoder),
      scale_(scale),
      aspect_(aspect),
      pairs_(pairs && scale % 2 == 0),
      capacity_(capacity < 1 ? 1 : capacity),
      bytesOf_(std::move(bytes)) {
    if (bytesOf_) bytes_ = bytesOf_();
    thread_ = std::thread([this] { Work(); });
}

EncoderThread::~EncoderThread() { Drain(); }

void EncoderThread::Add(const uint8_t* pixels, const pc::FrameColours& colours, int64_t time, bool dropWhenFull) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ending_) return;
    if (queue_.size() >= capacity_) {
        if (dropWhenFull) {
            ++dropped_;
            return;
        }
        changed_.wait(lock, [this] { return queue_.size() < capacity_; });
    }
    Job job;
    if (!spare_.empty()) {
        job = std::move(spare_.back());
        spare_.pop_back();
    }
    job.pixels.assign(pixels, pixels + 320 * 200);
    job.dacs.clear();
    const uint8_t* last = nullptr;
    for (int y = 0; y < 200; ++y) {
        const uint8_t* dac = colours.RowDac(y);
        if (dac != last) {
            job.dacs.insert(job.dacs.end(), dac, dac + 768);
            last = dac;
        }
        job.rowDac[y] = static_cast<uint16_t>(job.dacs.size() / 768 - 1);
    }
    job.time = time;
    queue_.push_back(std::move(job));
    ++queued_;
    changed_.notify_all();
}

void EncoderThread::Drain() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!thread_.joinable()) return;
        changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
        ending_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

void EncoderThread::Work() {
    std::vector<uint8_t> picture, half;
    std::vector<const uint8_t*> rowDacs;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            // Room for the next: a machine waiting for it goes on.
            changed_.notify_all();
        }
        int w = 0, h = 0;
        const int scale = pairs_ ? scale_ / 2 : scale_;
        EnlargePicture(job.pixels.data(), 320, 200, scale, aspect_, pairs_ ? half : picture, w, h);
        rowDacs.resize(static_cast<size_t>(pairs_ ? 2 * h : h));
        for (int k = 0; k < h; ++k) {
            const uint8_t* dac = &job.dacs[job.rowDac[SourceRow(k, 200 * scale, h) / scale] * 768];
            if (!pairs_) {
                rowDacs[k] = dac;
                continue;
            }
            rowDacs[2 * k] = rowDacs[2 * k + 1] = dac;
        }
        if (pairs_) {
            // Each row and column twice.
            picture.resize(static_cast<size_t>(4 * w * h));
            for (int y = 0; y < h; ++y) {
                uint8_t* out = &picture[static_cast<size_t>(2 * y) * 2 * w];
                for (int x = 0; x < w; ++x) out[2 * x] = out[2 * x + 1] = half[static_cast<size_t>(y) * w + x];
                memcpy(out + 2 * w, out, static_cast<size_t>(2 * w));
            }
        }
        encoder_.AddRows(picture.data(), rowDacs.data(), job.time);
        if (bytesOf_) bytes_.store(bytesOf_(), std::memory_order_relaxed);
        std::unique_lock<std::mutex> lock(mutex_);
        busy_ = false;
        spare_.push_back(std::move(job));
        changed_.notify_all();
    }
}

}  // namespace host
