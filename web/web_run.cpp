// The program in a web page: one run of the emulated PC per call of WebRun,
// yielding to the browser inside the machine's waits.
//
// The page is a host::Screen (PageScreen), presented through the session's
// FramePresenter with a pacing of its own: in virtual time the pacing and
// the stop frame.
// The page's side is web/bridge.js; the page itself web/index.html.
#include <emscripten.h>
#include <time.h>
#include <cmath>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/launcher/options.h"
#include "host/launcher/session.h"
#include "host/screen/screen.h"
#include "host/screen/watch_state.h"
#include "machine/machine.h"
#include "web/dom_keys.h"
#include "web/page_bridge.h"
#include "web/screen_image.h"

namespace web {

namespace {

// How WebRun ended besides the program's own exit code (0 to 255).
enum : int {
    kEndedAtStopFrame = -1,
    kStoppedByPage = -2,
    kBadArguments = -3,
};

// clang-format off
EM_JS(void, JsReport, (const char* message), { Module.palwave.report(UTF8ToString(message)); });
// clang-format on

// The status line, the colour table and the frame shown, to the page's panel.
void ShowWatch(const pc::Machine& machine, const host::WatchState& watch) {
    uint8_t marks[256];
    for (int i = 0; i < 256; ++i) marks[i] = watch.LastUploaded(i) ? 1 : 0;
    host::WatchStatus status = watch.StatusNow();
    PageShowWatch(host::FormatStatus(status), watch.ShownDac(), marks,
                  machine.InMode13() ? machine.FrameBuffer() : nullptr, status.frame, status.paused, status.speedLog2);
}

host::WatchAction ControlAction(const std::string& name) {
    static const struct {
        const char* name;
        host::WatchAction action;
    } controls[] = {{"pause", host::WatchAction::PauseResume},  {"frame", host::WatchAction::FrameStep},
                    {"step", host::WatchAction::AnimationStep}, {"slower", host::WatchAction::Slower},
                    {"faster", host::WatchAction::Faster},      {"table", host::WatchAction::ColourTable},
                    {"keys", host::WatchAction::KeyHelp}};
    for (const auto& c : controls)
        if (name == c.name) return c.action;
    return host::WatchAction::NoAction;
}

// The page as the screen of the session: the real clock's waits give the
// browser control until the deadline or a key; keys, the launcher's
// controls and stop requests come from the page's queues; the screen is
// drawn on the canvas at each retrace at which it changed. In virtual time
// the machine runs flat out, so the screen is shown and the browser let run
// about once a display frame instead; and the run stops at `stopFrame` (0:
// never), leaving that frame on the page.
class PageScreen : public host::Screen, public host::FramePacing {
public:
    explicit PageScreen(uint32_t stopFrame) : stopFrame_(stopFrame) {}

    host::FramePacing* Pacing() override { return this; }

    void Wait(int64_t deadline, bool wakeOnInput) override {
        // A control ends the wait: the machine looks at its clock again.
        if ((Take() && wakeOnInput) || ControlledJustNow()) return;
        int64_t left = deadline - HostNow();
        if (left <= 0) return;
        // Browser timers count whole milliseconds and may fire a little
        // early: rounding up wakes the machine after its moment, never
        // before, so it never spins through the rest. Waking late costs
        // nothing: the machine goes straight to the retrace edge it waited
        // for. Long sleeps are cut short, as browser timers only count to
        // 2^31 ms; the machine asks again.
        PageSleep(std::min(std::ceil(static_cast<double>(left) / 1e6), 10000.0), wakeOnInput);
        Take();
    }

    void Present(const pc::Machine& machine, uint32_t frame) override {
        if (watch_) ShowWatch(machine, *watch_);
        ConvertScreen(machine, frame, image_);
        PagePresent(image_.rgba.data(), image_.width, image_.height);
        std::string text;
        for (const std::string& row : machine.ScreenRows()) {
            for (char c : row) text += (c >= 0x20 && c < 0x7F) ? c : '?';
            text += '\n';
        }
        if (text != shownText_) {
            PageShowText(text);
            shownText_ = text;
        }
    }

    int64_t NextTime(uint32_t next, bool stoodStill, const host::ScreenChangeWatch& shown) const override {
        if (done_ || !machine_) return pc::kNever;
        // The machine asks at every step of the program, hundreds of times
        // a retrace while it polls the adapter and uploads colours: while
        // the screen changes from one retrace to the next the answer is the
        // next retrace, found without comparing the screen each time.
        if (!stoodStill || !machine_->RealClock() || Stepping() || machine_->Seeking() ||
            shown.Differs(*machine_, next))
            return pc::RetraceStartTime(next);
        // The screen stood still at the last retrace and has not changed
        // since, and nothing changes before the program runs again, which
        // it does only when a wait of its own ends: so a program that
        // waits for a key sleeps, waking only when the cursor blinks, or
        // about once a second in graphics, which also keeps a stop frame
        // in reach.
        uint32_t frame = machine_->InTextMode() ? (next / 8 + 1) * 8 : next + 70;
        if (stopFrame_ != 0) frame = std::min(frame, std::max(stopFrame_, next));
        return pc::RetraceStartTime(frame);
    }

    bool ShowsAt(pc::Machine& machine, uint32_t frame) override {
        yielding_ = false;
        stopping_ = stopFrame_ != 0 && frame >= stopFrame_;
        // A seek runs flat out like the virtual clock, showing nothing.
        showing_ = stopping_ || (machine.RealClock() && !machine.Seeking());
        if (showing_) return true;
        Take();
        if (PageNowMs() - lastYieldMs_ >= 15) {
            yielding_ = true;
            showing_ = !machine.Seeking();
        }
        return showing_;
    }

    void Looked(pc::Machine& machine, uint32_t frame, bool presented) override {
        if (showing_ && !presented) ShownUnchanged(machine, frame);
        if (stopping_) {
            done_ = true;
            throw pc::RunStopped{pc::RunStopped::Limit};
        }
        if (yielding_) {
            PageSleep(0, false);
            lastYieldMs_ = PageNowMs();
        }
    }

    // Shows the screen at `frame` now, outside the retraces' looks.
    void ShowNow(host::FramePresenter& presenter, uint32_t frame) {
        if (!presenter.Show(*machine_, frame)) ShownUnchanged(*machine_, frame);
    }

    // The run was stopped: nothing more is looked at, and the page keeps
    // the last picture while the machine puts its video state back.
    void Stopped() { done_ = true; }

private:
    // While the clock is paused or stepping every retrace is looked at and
    // named in the panel, so that the frame it names is the one shown.
    bool Stepping() const {
        const pc::ClockMapping& clock = machine_->Clock();
        return machine_->RealClock() && (clock.StopAt() != INT64_MAX || clock.Paused(machine_->Host().Now()));
    }

    void ShownUnchanged(const pc::Machine& machine, uint32_t frame) {
        if (!watch_ || !Stepping()) return;
        watch_->Presented(frame);
        ShowWatch(machine, *watch_);
    }

    // True when a key was typed.
    bool Take() {
        if (!machine_) return false;
        if (PageTakeStopRequest()) machine_->RequestStop(pc::RunStopped::Interrupted);
        bool typed = false;
        PageControl control;
        bool controlled = false;
        while (PageTakeControl(control)) {
            if (control.name == "seek" && control.value >= 1)
                machine_->SeekTo(pc::RetraceStartTime(static_cast<uint32_t>(control.value)));
            else if (watch_)
                watch_->Apply(ControlAction(control.name));
            controlled = true;
        }
        if (controlled && watch_) {
            ShowWatch(*machine_, *watch_);
            controlled_ = true;
        }
        PageKey key;
        while (PageTakeKey(key)) {
            host::PcKeystroke pc;
            if (MapPageKey(key, pc)) {
                machine_->TypeKey(pc.character, pc.scan);
                if (watch_ && watch_->KeyTyped(pc.character)) {
                    ShowWatch(*machine_, *watch_);
                    controlled_ = true;
                }
                typed = true;
            }
        }
        return typed;
    }

    // True once after a control changed the clock.
    bool ControlledJustNow() {
        bool c = controlled_;
        controlled_ = false;
        return c;
    }

    uint32_t stopFrame_;
    bool done_ = false;
    bool controlled_ = false;
    // What the look in progress does (see ShowsAt).
    bool showing_ = false;
    bool stopping_ = false;
    bool yielding_ = false;
    double lastYieldMs_ = 0;
    ScreenImage image_;
    std::string shownText_;
};

// The launcher's messages name the address parameter an option came from
// (web/page.js maps each to its option), never the option itself.
std::string PageName(const std::string& option) {
    static const struct {
        const char* option;
        const char* parameter;
    } names[] = {{"--clock", "clock"}, {"--time", "time"},   {"--keys", "keys"},
                 {"--bus", "bus"},     {"--speed", "speed"}, {"--start-at", "start"}};
    for (const auto& n : names)
        if (option == n.option) return std::string("the address parameter ") + n.parameter;
    return option;
}

// What the page cannot do of what the launcher's options ask for, in its
// own words; empty when it honours them all (the machine's options, the
// clock, the keys, the start, the limit).
std::string NotOnThePage(const host::HostOptions& o) {
    const char* screen = "it shows the program in the page, with no window or terminal";
    const char* files = "it writes no files";
    const struct {
        bool asked;
        const char* option;
        const char* why;
    } refused[] = {
        {o.help || o.version, "--help or --version", "they are the command line's"},
        {o.display == host::DisplayKind::Window || o.display == host::DisplayKind::Terminal, "--display", screen},
        {o.window.scale != 0, "--scale", screen},
        {o.window.fullscreen, "--fullscreen", screen},
        {!o.colors.empty(), "--colors", screen},
        {o.terminalGraphics != host::TerminalGraphics::Auto, "--terminal-graphics", screen},
        {!o.snapshots.empty(), "--snapshot", files},
        {!o.tracePath.empty(), "--trace", files},
        {!o.statePath.empty(), "--state", files},
        {!o.record.path.empty(), "--record", files},
        {o.aspect.has_value(), "--aspect", files},
        {o.colorTable, "--color-table", "its own button shows the colour table"},
        {o.paused, "--paused", "the address parameter paused starts it paused"},
    };
    for (const auto& r : refused)
        if (r.asked) return std::string("the page does not take ") + r.option + ": " + r.why;
    return "";
}

std::vector<std::string> SplitLines(const char* text) {
    std::vector<std::string> out;
    std::string line;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += *p;
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

}  // namespace

// What is wrong with `argumentLines` (as WebRun takes them), as the
// launcher's own parser reads them, in the page's words; empty when nothing.
extern "C" EMSCRIPTEN_KEEPALIVE const char* WebCheck(const char* argumentLines) {
    static std::string error;
    host::HostOptions options;
    error.clear();
    if (host::ParseHostOptions(SplitLines(argumentLines), options, error, PageName)) error = NotOnThePage(options);
    return error.c_str();
}

// `argumentLines`: the launcher's options and the program's arguments, one
// per line, as on the palwave command line. `stopFrame`: see PageScreen; a
// JavaScript number, so that every frame --snapshot takes (to 4 000 000 000)
// arrives whole, where an int would wrap.
extern "C" EMSCRIPTEN_KEEPALIVE int WebRun(const char* argumentLines, double stopFrame) {
    host::HostOptions options;
    std::string error;
    if (!(stopFrame >= 0 && stopFrame <= 4000000000.0 && stopFrame == std::floor(stopFrame))) {
        JsReport("the stop frame must be a whole number of frames from 0 to 4000000000");
        return kBadArguments;
    }
    if (!host::ParseHostOptions(SplitLines(argumentLines), options, error, PageName) ||
        !(error = NotOnThePage(options)).empty()) {
        JsReport(error.c_str());
        return kBadArguments;
    }
    host::Session session(options);
    if (!session.Open(error)) {
        JsReport(error.c_str());
        return kBadArguments;
    }
    pc::Machine& machine = session.Machine();
    PageScreen page(static_cast<uint32_t>(stopFrame));
    session.Attach(page);
    host::FramePresenter& presenter = *session.Presenter();

    host::ProgramHooks hooks;
    hooks.started = [&] { page.ShowNow(presenter, machine.Frame()); };
    // The page keeps the last picture; the machine still puts its video
    // state back, as every way out of the program does.
    hooks.stopped = [&] { page.Stopped(); };
    host::ProgramEnd end = session.Run(hooks);
    int status = end.code;
    if (end.exited)
        page.ShowNow(presenter, machine.Frame());
    else
        status = end.reason == pc::RunStopped::Limit ? kEndedAtStopFrame : kStoppedByPage;
    session.Finish(status);
    PageShowNow();  // the presenter's picture goes with it
    return status;
}

}  // namespace web

// The page writes no files: WebRun refuses the options that ask for them.
std::unique_ptr<host::RunOutputs> host::MakeRunOutputs(const HostOptions&, const SessionSettings&) { return nullptr; }
