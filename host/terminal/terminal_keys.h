// The keys a terminal sends in raw mode, as PC keystrokes; the terminal's
// replies to questions are told apart from keys and never become keys.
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
// key) into keystrokes.
//  - An ESC is the ESC key only once kEscapeTimeoutMs have passed with
//    nothing after it: a link may split a sequence after its ESC.
//  - Replies are dropped, of any length, whenever they come and however
//    they are split: CSI sequences with a private marker (? > < =) or an
//    intermediate byte ($ for DECRPM), CSI ... t (window reports), and DCS
//    (ESC P), OSC (ESC ]) and APC (ESC _) strings up to ST (ESC \) or BEL.
//  - A sequence left unfinished is dropped once kReplyTimeoutMs have passed
//    since its last byte.
// Times are a steady clock in nanoseconds, given by the caller (pc::SteadyNow
// in the program, any numbers in tests). The caller feeds what it reads and,
// while Waiting(), calls Expire at Deadline().
class TerminalKeyDecoder {
public:
    static constexpr int kEscapeTimeoutMs = 40;
    static constexpr int kReplyTimeoutMs = 500;

    void Feed(const uint8_t* data, size_t size, int64_t now, std::vector<PcKeystroke>& out);
    // A lone ESC that has waited long enough becomes ESC; an unfinished
    // sequence or character that has, is dropped.
    void Expire(int64_t now, std::vector<PcKeystroke>& out);
    bool Waiting() const { return state_ != State::Ground || utf8_.Pending(); }
    // When Expire has something to do (meaningful while Waiting()).
    int64_t Deadline() const;

    // While on, each whole reply (from its ESC to its last byte) is kept, up
    // to kReplyKept bytes of it, for TakeReplies: the round of questions
    // reads the answers through the same decoder that drops them.
    static constexpr size_t kReplyKept = 4096;
    void KeepReplies(bool on) { keep_ = on; }
    std::vector<std::string> TakeReplies();

private:
    enum class State { Ground, Escape, Csi, Ss3, String, StringEscape };
    void FeedByte(uint8_t b, std::vector<PcKeystroke>& out);
    void Plain(uint8_t b, std::vector<PcKeystroke>& out);
    void FinishCsi(uint8_t final, std::vector<PcKeystroke>& out);
    void Reply(uint8_t b);  // a byte of a reply that may be kept
    void EndReply();
    void Reset();

    State state_ = State::Ground;
    std::string params_;  // the first 16 parameter bytes of a CSI sequence
    bool reply_ = false;  // the CSI sequence has a marker or intermediate
    int64_t last_ = 0;    // when the last byte came
    Utf8Decoder utf8_;
    bool keep_ = false;
    std::string current_;
    bool overlong_ = false;
    std::vector<std::string> replies_;
};

}  // namespace host
