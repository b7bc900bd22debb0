#include "host/terminal/frame_gate.h"

#include <utility>

namespace host {

constexpr char FrameGate::kQuery[];

FrameGate::FrameGate(bool answers, Clock clock) : answers_(answers), clock_(std::move(clock)) {}

bool FrameGate::Open() {
    if (outstanding_ == 0) return true;
    if (clock_() - askedAt_ < kAnswerTimeoutMs * 1000000LL) return false;
    // Lost, or the terminal stopped answering: go on without it. An answer
    // that comes after all opens the gate one frame early, once.
    outstanding_ = 0;
    ++overdue_;
    return true;
}

bool FrameGate::Offer() {
    if (Open()) {
        waiting_ = false;
        return true;
    }
    if (waiting_) ++dropped_;
    waiting_ = true;
    return false;
}

void FrameGate::Sent(std::string& out) {
    waiting_ = false;
    if (!answers_) return;
    out += kQuery;
    ++outstanding_;
    askedAt_ = clock_();
}

void FrameGate::Answered() {
    if (outstanding_ > 0) --outstanding_;
}

bool FrameGate::Ready() { return waiting_ && Open(); }

int64_t FrameGate::Deadline() const {
    if (outstanding_ == 0) return INT64_MAX;
    return askedAt_ + kAnswerTimeoutMs * 1000000LL;
}

bool IsDa1Answer(const std::string& reply) {
    if (reply.size() < 4 || reply.compare(0, 3, "\x1b[?") != 0 || reply.back() != 'c') return false;
    for (size_t i = 3; i + 1 < reply.size(); ++i)
        if (!((reply[i] >= '0' && reply[i] <= '9') || reply[i] == ';')) return false;
    return true;
}

}  // namespace host
