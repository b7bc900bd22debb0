// Frames to a terminal that draws images, as fast as it draws them and no
// faster.
//  - after each frame a DA1 query (CSI c); the next frame goes out only once
//    the terminal has answered it. A terminal answers in order, so the
//    answer comes when it has worked through the frame before it.
//  - a frame that comes while the gate is shut is dropped, never queued:
//    when the answer comes only the newest goes out, and the ones it
//    replaced are counted for the status line
//  - an answer that never comes (lost on the way) opens the gate after
//    kAnswerTimeoutMs, so that the picture cannot freeze for good
//  - a terminal that does not answer DA1 at all gets no queries: what the
//    terminal has not read yet holds the frames back instead
// Time is the clock given, in nanoseconds (pc::SteadyNow in the program).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

namespace host {

class FrameGate {
public:
    static constexpr int kAnswerTimeoutMs = 2000;
    static constexpr char kQuery[] = "\x1b[c";
    using Clock = std::function<int64_t()>;

    // `answers`: whether the terminal answered DA1 when it was asked.
    FrameGate(bool answers, Clock clock);

    // A new frame is ready. True when it may go out now: the caller writes
    // it and then calls Sent. False when the gate is shut: the frame waits
    // to go out when it opens, until a newer one replaces it.
    bool Offer();
    // Appends the query to the frame just written into `out`.
    void Sent(std::string& out);
    // The terminal answered DA1.
    void Answered();
    // True when a frame may go out now (answered, or the answer overdue).
    bool CanSend() { return Open(); }
    // True when a frame waits and the gate is open (answered, or the answer
    // overdue): the caller writes the newest frame now and calls Sent.
    bool Ready();
    // When the gate opens by itself (the answer overdue), or INT64_MAX when
    // it is open.
    int64_t Deadline() const;

    // The queries sent are not waited for any more (a screen given back
    // and taken again); an answer that comes after all opens the gate one
    // frame early, once.
    void Forget() { outstanding_ = 0; }

    // Frames replaced while waiting, never shown.
    uint64_t Dropped() const { return dropped_; }
    // Queries that had no answer in time.
    uint64_t Overdue() const { return overdue_; }

private:
    bool Open();

    bool answers_;
    Clock clock_;
    int outstanding_ = 0;  // queries sent and not answered
    int64_t askedAt_ = 0;  // when the last one went
    bool waiting_ = false;
    uint64_t dropped_ = 0;
    uint64_t overdue_ = 0;
};

// True when `reply` (a whole sequence from its ESC, as the key decoder keeps
// it) is an answer to DA1: CSI ? parameters c.
bool IsDa1Answer(const std::string& reply);

}  // namespace host
