#include "host/terminal/terminal_keys.h"

#include <stdlib.h>

#include "host/screen/font.h"

namespace host {

namespace {

// Alt and a key, as the PC's BIOS gives it: no character, the key's scan
// code; the digit row's keys (1 to 9, 0, -, =) have codes of their own,
// 78h to 83h.
PcKeystroke AltKeystroke(uint8_t character) {
    uint8_t scan = KeystrokeForCharacter(character).scan;
    if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<uint8_t>(scan + 0x76);
    return {0, scan};
}

}  // namespace

void TerminalKeyDecoder::Feed(const uint8_t* data, size_t size, int64_t now, std::vector<PcKeystroke>& out) {
    // What waited too long is over before the new bytes are looked at: an
    // ESC that came 50 ms before "[A" was the ESC key.
    Expire(now, out);
    for (size_t i = 0; i < size; ++i) FeedByte(data[i], out);
    if (size > 0) last_ = now;
}

int64_t TerminalKeyDecoder::Deadline() const {
    bool key = state_ == State::Escape || state_ == State::Ss3 || state_ == State::Ground;
    return last_ + (key ? kEscapeTimeoutMs : kReplyTimeoutMs) * 1000000LL;
}

void TerminalKeyDecoder::Expire(int64_t now, std::vector<PcKeystroke>& out) {
    if (!Waiting() || now < Deadline()) return;
    // A lone ESC is the key; ESC O alone, Alt and O. An unfinished sequence
    // or character is dropped.
    if (state_ == State::Escape) out.push_back(KeystrokeFor(NamedKey::Escape));
    if (state_ == State::Ss3) out.push_back(AltKeystroke('O'));
    Reset();
    utf8_.Reset();
}

void TerminalKeyDecoder::Reset() {
    state_ = State::Ground;
    params_.clear();
    reply_ = false;
    current_.clear();
    overlong_ = false;
}

std::vector<std::string> TerminalKeyDecoder::TakeReplies() {
    std::vector<std::string> taken;
    taken.swap(replies_);
    return taken;
}

void TerminalKeyDecoder::Reply(uint8_t b) {
    if (!keep_) return;
    if (current_.size() < kReplyKept)
        current_ += static_cast<char>(b);
    else
        overlong_ = true;
}

void TerminalKeyDecoder::EndReply() {
    if (keep_ && !overlong_) replies_.push_back(current_);
    Reset();
}

void TerminalKeyDecoder::FeedByte(uint8_t b, std::vector<PcKeystroke>& out) {
    if (state_ != State::Ground) Reply(b);
    switch (state_) {
        case State::Ground: Plain(b, out); return;
        case State::Escape:
            if (b == '[') {
                state_ = State::Csi;
                params_.clear();
                reply_ = false;
            } else if (b == 'O') {
                state_ = State::Ss3;
            } else if (b == 'P' || b == ']' || b == '_') {
                // DCS, OSC, APC: strings only a terminal sends, never Alt
                // and a key.
                state_ = State::String;
            } else if (b == 0x1B) {
                out.push_back(KeystrokeFor(NamedKey::Escape));  // ESC ESC: the first was alone
                current_ = "\x1b";
            } else if (b >= 0x20 && b <= 0x7E) {
                // ESC and a key at once: the terminal's way of sending Alt
                // and that key.
                Reset();
                out.push_back(AltKeystroke(b));
            } else {
                // ESC and a control key at once: both are keys.
                Reset();
                out.push_back(KeystrokeFor(NamedKey::Escape));
                Plain(b, out);
            }
            return;
        case State::Ss3: {
            Reset();
            // clang-format off
            static const struct { uint8_t final; NamedKey key; } ss3[] = {
                {'A', NamedKey::Up}, {'B', NamedKey::Down}, {'C', NamedKey::Right}, {'D', NamedKey::Left},
                {'H', NamedKey::Home}, {'F', NamedKey::End}, {'P', NamedKey::F1}, {'Q', NamedKey::F2},
                {'R', NamedKey::F3}, {'S', NamedKey::F4}, {'M', NamedKey::Enter},
            };
            // clang-format on
            for (const auto& s : ss3)
                if (s.final == b) out.push_back(KeystrokeFor(s.key));
            return;
        }
        case State::Csi:
            if (b >= 0x20 && b <= 0x3F) {
                // Parameters of any length; a private marker (? > < = first)
                // or an intermediate byte makes it a reply.
                if ((b >= 0x3C && params_.empty()) || b <= 0x2F) reply_ = true;
                if (params_.size() < 16) params_ += static_cast<char>(b);
            } else if (params_ == "[" && b >= 'A' && b <= 'E') {
                // The Linux console's F1 to F5: ESC [ [ A to E.
                Reset();
                out.push_back(KeystrokeFor(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (b - 'A'))));
            } else if (b == '[' && params_.empty()) {
                params_ = "[";
            } else if (b >= 0x40 && b <= 0x7E) {
                if (reply_ || b == 't') {
                    EndReply();
                } else {
                    FinishCsi(b, out);
                    Reset();
                }
            } else if (b == 0x1B) {
                Reset();  // cut short by a new sequence
                state_ = State::Escape;
                Reply(b);
            } else {
                Reset();  // not a sequence we know: dropped
            }
            return;
        case State::String:
            if (b == 0x07) {
                EndReply();
            } else if (b == 0x1B) {
                state_ = State::StringEscape;
            } else if (b == 0x18 || b == 0x1A) {
                Reset();  // CAN, SUB: the string is cancelled
            }
            return;
        case State::StringEscape:
            if (b == '\\') {
                EndReply();
            } else {
                // Not ST: the string was cut short, and a new sequence begins.
                Reset();
                state_ = State::Escape;
                Reply(0x1B);
                FeedByte(b, out);
            }
            return;
    }
}

void TerminalKeyDecoder::FinishCsi(uint8_t final, std::vector<PcKeystroke>& out) {
    // Modifiers (";5") do not change which key it was.
    int first = atoi(params_.c_str());
    switch (final) {
        case 'A': out.push_back(KeystrokeFor(NamedKey::Up)); return;
        case 'B': out.push_back(KeystrokeFor(NamedKey::Down)); return;
        case 'C': out.push_back(KeystrokeFor(NamedKey::Right)); return;
        case 'D': out.push_back(KeystrokeFor(NamedKey::Left)); return;
        case 'H': out.push_back(KeystrokeFor(NamedKey::Home)); return;
        case 'F': out.push_back(KeystrokeFor(NamedKey::End)); return;
        case 'P': out.push_back(KeystrokeFor(NamedKey::F1)); return;
        case 'Q': out.push_back(KeystrokeFor(NamedKey::F2)); return;
        case 'R': out.push_back(KeystrokeFor(NamedKey::F3)); return;
        case 'S': out.push_back(KeystrokeFor(NamedKey::F4)); return;
        case '~': break;
        default: return;
    }
    // clang-format off
    static const struct { int code; NamedKey key; } tilde[] = {
        {1, NamedKey::Home},  {2, NamedKey::Insert}, {3, NamedKey::Delete}, {4, NamedKey::End},
        {5, NamedKey::PageUp}, {6, NamedKey::PageDown}, {7, NamedKey::Home}, {8, NamedKey::End},
        {11, NamedKey::F1},  {12, NamedKey::F2},  {13, NamedKey::F3},  {14, NamedKey::F4},
        {15, NamedKey::F5},  {17, NamedKey::F6},  {18, NamedKey::F7},  {19, NamedKey::F8},
        {20, NamedKey::F9},  {21, NamedKey::F10}, {23, NamedKey::F11}, {24, NamedKey::F12},
    };
    // clang-format on
    for (const auto& t : tilde)
        if (t.code == first) out.push_back(KeystrokeFor(t.key));
}

void TerminalKeyDecoder::Plain(uint8_t b, std::vector<PcKeystroke>& out) {
    uint32_t character = 0;
    switch (utf8_.Feed(b, character)) {
        case Utf8Decoder::kCharacter: {
            int pc = PcCharacterFor(character);
            if (pc > 0) out.push_back(KeystrokeForCharacter(static_cast<uint8_t>(pc)));
            return;
        }
        case Utf8Decoder::kMore:
        case Utf8Decoder::kDropped: return;
        case Utf8Decoder::kAscii: break;
    }
    if (b == 0x1B) {
        state_ = State::Escape;
        Reply(b);
    } else if (b == 0x7F || b == 0x08) {
        out.push_back(KeystrokeFor(NamedKey::Backspace));
    } else if (b == 0x0D || b == 0x0A) {
        out.push_back(KeystrokeFor(NamedKey::Enter));
    } else if (b == 0) {
        return;  // Ctrl-Space: no PC key gives a 0 character
    } else {
        out.push_back(KeystrokeForCharacter(b));
    }
}

}  // namespace host
