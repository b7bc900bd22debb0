// F12's line ("saved ...") for a while: the window shows it beside the
// picture or in its title (window_watch), never over the picture; the saved
// picture and the machine never see it.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <string>

namespace host {

class WindowNotice {
public:
    // Shown until the host clock reaches `until`.
    void Show(std::string text, int64_t until) {
        text_ = std::move(text);
        until_ = until;
    }
    bool Shown() const { return !text_.empty(); }
    // The line while it is shown, else empty.
    const std::string& Text() const { return text_; }
    // Gone once its time has come: true when it went just now (the window
    // is to be drawn again).
    bool Expire(int64_t now) {
        if (text_.empty() || now < until_) return false;
        text_.clear();
        return true;
    }
    // A wait that ends at `deadline` ends when the notice goes, if sooner.
    int64_t WakeBy(int64_t deadline) const { return text_.empty() ? deadline : std::min(deadline, until_); }

private:
    std::string text_;
    int64_t until_ = 0;  // on the machine's host clock
};

}  // namespace host
