// The recording's encoder on a thread of its own, behind a bounded queue of
// frames, so that a slow encoder never holds up the machine on the real
// clock: a frame that finds the queue full is dropped (and counted), and the
// frame before it lasts the longer. On the virtual clock nothing is dropped:
// the machine waits for room instead, so a run is the same every time.
//
// A frame goes in as the machine has it (320 x 200 colour numbers and the
// colours each row was drawn in); the thread enlarges it to the recording's
// scale and aspect and hands it to the encoder.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "host/record/frame_encoder.h"
#include "host/screen/picture_aspect.h"
#include "machine/beam.h"

namespace host {

class EncoderThread {
public:
    // `encoder` has begun and outlives this; `bytes` tells what its file
    // holds so far, read on the thread after each frame.
    // `pairs`: every row and column of the enlarged picture comes twice
    // (the picture is enlarged at half `scale`, then doubled), so that a
    // 2 x 2 block never mixes two of our pixels, at 4:3 too.
    EncoderThread(FrameEncoder& encoder, int scale, Aspect aspect, size_t capacity,
                  std::function<int64_t()> bytes = nullptr, bool pairs = false);
    ~EncoderThread();
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // The frame shown from `time` on. With `dropWhenFull`, a full queue
    // drops it; without, this waits for room.
    void Add(const uint8_t* pixels, const pc::FrameColours& colours, int64_t time, bool dropWhenFull);
    // Every frame queued is encoded, and the thread has ended.
    void Drain();

    int Dropped() const { return dropped_; }
    int Queued() const { return queued_; }
    int64_t Bytes() const { return bytes_.load(std::memory_order_relaxed); }

private:
    struct Job {
        std::vector<uint8_t> pixels;  // 320 x 200
        std::vector<uint8_t> dacs;    // the distinct DACs of its rows, 768 bytes each
        uint16_t rowDac[200];         // each row's among them
        int64_t time;
    };
    void Work();

    FrameEncoder& encoder_;
    int scale_;
    Aspect aspect_;
    bool pairs_;
    size_t capacity_;
    std::function<int64_t()> bytesOf_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<Job> spare_;  // jobs done, their buffers kept for the next
    bool busy_ = false;       // the thread holds a job
    bool ending_ = false;
    std::thread thread_;

    int dropped_ = 0;
    int queued_ = 0;
    std::atomic<int64_t> bytes_{0};
};

}  // namespace host
