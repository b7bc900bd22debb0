// The keys a terminal sends in raw mode, as PC keystrokes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "host/files/utf8.h"
#include "host/screen/keymap.h"

namespace host {

// Turns what a terminal sends in raw mode (characters in UTF-8, escape
// sequences for cursor and function keys, ESC and a key for Alt and that
// key) into keystrokes. An ESC that ends a read is the ESC key; a sequence
// that a read leaves unfinished waits for the next: the caller waits
// kEscapeTimeoutMs while Waiting(), then calls Timeout(), which drops it.
class TerminalKeyDecoder {
public:
    static constexpr int kEscapeTimeoutMs = 40;
    void Feed(const uint8_t* data, size_t size, std::vector<PcKeystroke>& out);
    bool Waiting() const { return state_ != State::Ground || utf8_.Pending(); }
    void Timeout(std::vector<PcKeystroke>& out);

private:
    enum class State { Ground, Escape, Csi, Ss3 };
    void FeedByte(uint8_t b, std::vector<PcKeystroke>& out);
    void Plain(uint8_t b, std::vector<PcKeystroke>& out);
    void FinishCsi(uint8_t final, std::vector<PcKeystroke>& out);

    State state_ = State::Ground;
    std::string params_;
    Utf8Decoder utf8_;
};

}  // namespace host
