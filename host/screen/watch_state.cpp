#include "host/screen/watch_state.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace host {

const std::vector<KeyHelpLine>& WindowKeyHelp() {
    static const std::vector<KeyHelpLine> lines = {
        {"Pause", "pause / go on"},
        {"Scroll Lock", "one frame, then paused"},
        {"Shift+Scroll Lock", "to the next animation step, then paused"},
        {"Ctrl+F11 / Ctrl+F12", "slower / faster (1/8 to 8)"},
        {"Menu or Shift+F11", "colour table on / off"},
        {"Shift+Menu or Shift+F12", "this list on / off"},
        {"F11 or Alt+Enter", "full screen"},
        {"F12 or Print Screen", "save a picture of the screen"},
        {"ESC", "end the run (the program's own key)"},
    };
    return lines;
}

const std::vector<KeyHelpLine>& TerminalKeyHelp() {
    static const std::vector<KeyHelpLine> lines = {
        {"Ctrl-] p", "pause / go on"},
        {"Ctrl-] f", "one frame, then paused"},
        {"Ctrl-] s", "to the next animation step, then paused"},
        {"Ctrl-] - / +", "slower / faster (1/8 to 8)"},
        {"Ctrl-] c", "colour table on / off (it needs 99 x 26)"},
        {"Ctrl-] h", "this list on / off"},
    };
    return lines;
}

WatchAction WindowKeyAction(LauncherKey key, bool shift, bool ctrl) {
    switch (key) {
        case LauncherKey::Pause: return WatchAction::PauseResume;
        case LauncherKey::ScrollLock: return shift ? WatchAction::AnimationStep : WatchAction::FrameStep;
        case LauncherKey::Menu: return shift ? WatchAction::KeyHelp : WatchAction::ColourTable;
        case LauncherKey::F11:
            return ctrl ? WatchAction::Slower : shift ? WatchAction::ColourTable : WatchAction::NoAction;
        case LauncherKey::F12: return ctrl ? WatchAction::Faster : shift ? WatchAction::KeyHelp : WatchAction::NoAction;
        case LauncherKey::PrintScreen: return WatchAction::NoAction;
    }
    return WatchAction::NoAction;
}

WatchAction TerminalPrefixAction(uint8_t letter) {
    switch (letter) {
        case 'p':
        case 'P':
        case ' ': return WatchAction::PauseResume;
        case 'f':
        case 'F':
        case '.': return WatchAction::FrameStep;
        case 's':
        case 'S': return WatchAction::AnimationStep;
        case '-':
        case '<':
        case ',': return WatchAction::Slower;
        case '+':
        case '=':
        case '>': return WatchAction::Faster;
        case 'c':
        case 'C': return WatchAction::ColourTable;
        case 'h':
        case 'H':
        case '?': return WatchAction::KeyHelp;
        default: return WatchAction::NoAction;
    }
}

void TerminalPrefixFilter::Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& program,
                                std::vector<WatchAction>& actions) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        if (prefixed_) {
            // Whatever follows the prefix is the launcher's, known or not.
            prefixed_ = false;
            WatchAction action = TerminalPrefixAction(b);
            if (action != WatchAction::NoAction) actions.push_back(action);
        } else if (b == kTerminalPrefix) {
            prefixed_ = true;
        } else {
            program.push_back(b);
        }
    }
}

const char* ShownScreenName(ShownScreen screen) {
    switch (screen) {
        case ShownScreen::Title: return "title";
        case ShownScreen::Credits: return "credits";
        case ShownScreen::Help: return "help";
        case ShownScreen::Picture: return "picture";
        case ShownScreen::Text: return "text";
        case ShownScreen::Other: break;
    }
    return "-";
}

ShownScreen ScreenShown(const pc::Machine& machine) {
    if (machine.InMode13()) return ShownScreen::Picture;
    if (!machine.InTextMode()) return ShownScreen::Other;
    bool title = false, credits = false, help = false;
    for (const std::string& row : machine.ScreenRows()) {
        if (row.find("Palette_Wave  Version") != std::string::npos) title = true;
        if (row.compare(0, 9, "Options:") == 0) help = true;
        if (row.compare(0, 35, "Press any key to start the program.") == 0) credits = true;
    }
    if (help) return ShownScreen::Help;
    if (credits) return ShownScreen::Credits;
    if (title) return ShownScreen::Title;
    return ShownScreen::Text;
}

const char* PhaseName(int phase) {
    static const char* const names[] = {"white", "red", "green", "blue"};
    return phase >= 0 && phase < 4 ? names[phase] : "?";
}

int StageOfStep(int step) { return step < 64 ? 1 : step < 128 ? 2 : step < 196 ? 3 : 4; }

std::string FormatStatus(const WatchStatus& s) {
    char buf[160];
    std::string out = ShownScreenName(s.screen);
    if (s.position.animating) {
        snprintf(buf, sizeof buf, "  %s phase, stage %d, step %d", PhaseName(s.position.phase), s.position.stage,
                 s.position.step);
        out += buf;
    }
    snprintf(buf, sizeof buf, "  frame %u  %lld.%03lld s  speed %s", s.frame,
             static_cast<long long>(s.ticks / pc::kTicksPerSecond),
             static_cast<long long>(s.ticks % pc::kTicksPerSecond / pc::kTicksPerMs), pc::SpeedName(s.speedLog2));
    out += buf;
    if (s.uploadEndLine >= 0) {
        snprintf(buf, sizeof buf, "  upload ended on line %d%s", s.uploadEndLine,
                 s.uploadEndLine < pc::kPictureLines ? " (in the picture)" : "");
        out += buf;
    }
    if (s.seeking) out += "  seeking";
    if (s.paused) out += "  paused";
    return out;
}

std::string FormatStatus(const WatchStatus& s, size_t width) {
    std::string full = FormatStatus(s);
    if (full.size() <= width) return full;
    // Most wanted first: whether the clock stands, where the animation is.
    std::string out;
    auto add = [&](const std::string& piece) {
        if (!out.empty()) out += "  ";
        out += piece;
    };
    char buf[80];
    if (s.seeking) add("seeking");
    if (s.paused) add("paused");
    if (s.position.animating) {
        snprintf(buf, sizeof buf, "%s %d:%d", PhaseName(s.position.phase), s.position.stage, s.position.step);
        add(buf);
    } else {
        add(ShownScreenName(s.screen));
    }
    snprintf(buf, sizeof buf, "f%u", s.frame);
    add(buf);
    snprintf(buf, sizeof buf, "%lld.%03lld s", static_cast<long long>(s.ticks / pc::kTicksPerSecond),
             static_cast<long long>(s.ticks % pc::kTicksPerSecond / pc::kTicksPerMs));
    add(buf);
    if (s.speedLog2 != 0) add(pc::SpeedName(s.speedLog2));
    if (s.uploadEndLine >= 0) {
        snprintf(buf, sizeof buf, "line %d%s", s.uploadEndLine, s.uploadEndLine < pc::kPictureLines ? " torn" : "");
        add(buf);
    }
    if (out.size() > width) out.resize(width);
    return out;
}

WatchState::WatchState(pc::Machine& machine) : machine_(machine) {
    machine_.AddObserver(this);
    memcpy(shownDac_, machine.Dac(), sizeof shownDac_);
}

WatchState::~WatchState() { machine_.RemoveObserver(this); }

void WatchState::DacWritten(const pc::Machine& machine, const pc::TraceEvent& run) {
    bool block = machine.InMode13() && run.first == 0;
    bool counted = run.time == countedTime_ && run.first == countedFirst_;
    countedTime_ = run.time;
    countedFirst_ = run.first;
    if (counted) {
        // Seen already while it was still open: only its length may have grown.
    } else if (block) {
        // A new upload: what it writes is outlined until the next one.
        memset(marks_, 0, sizeof marks_);
        // The first two are the black and the first visible palette; every
        // one after them is an animation step.
        if (++blockUploads_ > 2) StepUpload(run);
    }
    // A run still open has no count yet: its bytes tell it.
    int count = run.count > 0 ? run.count : static_cast<int>((run.rgb.size() + 2) / 3);
    for (int i = 0; i < count; ++i) marks_[(run.first + i) & 0xFF] = true;

    if (counted && openSeen_) {
        openSeen_ = false;
    } else if (counted) {
        return;
    }
    if (!stepping_ || !machine.InMode13()) return;
    // The step ends with the retrace after its last byte (the frame drawn
    // after it is the first to show the whole step); the machine holds the
    // program there, before the next step's first write. The W wait after
    // the upload is not part of the step.
    pc::ClockMapping& clock = machine_.Clock();
    int64_t host = machine_.Host().Now();
    int64_t shownFrom = pc::RetraceStartTime(pc::FrameAt(machine.LastUploadEnd()) + 1);
    if (block && blockUploads_ > 2 && !stepSeen_ && run.time >= stepFrom_) {
        stepSeen_ = true;
        // A first half of 57 entries is followed by the second a retrace
        // later, unless the tiles carry no column colour (then the row ramp
        // is all the step uploads).
        bool half = count == 57;
        if (half && TilesMove()) return;
        clock.PauseAt(host, shownFrom);
        stepping_ = false;
    } else if (stepSeen_ && !block) {
        // The second half of a split upload.
        clock.PauseAt(host, shownFrom);
        stepping_ = false;
    } else if (stepSeen_) {
        stepping_ = false;
    }
}

bool WatchState::TilesMove() const {
    // The tiles' pixels in column colours (57 to 101) are what the second
    // half of a split upload changes.
    const uint8_t* pixels = machine_.FrameBuffer();
    for (int i = 0; i < pc::kScreenPixels; ++i)
        if (pixels[i] >= 57 && pixels[i] <= 101) return true;
    return false;
}

void WatchState::StepUpload(const pc::TraceEvent& run) {
    if (!position_.animating) {
        position_.animating = true;
        position_.phase = 0;
        position_.step = 0;
        whiteSteps_ = 256;
    } else if (++position_.step == 128 && position_.phase == 0) {
        // Where a white phase has only two stages (tiles that do not move),
        // the red phase begins here: its first step raises the row head's
        // red from 0, which a third white stage never does.
        bool redRises = run.rgb.size() >= 6 && run.rgb[3] == 1;
        whiteSteps_ = redRises ? 128 : 256;
        if (redRises) {
            position_.phase = 1;
            position_.step = 0;
        }
    } else if (position_.step >= (position_.phase == 0 ? whiteSteps_ : 256)) {
        position_.phase = (position_.phase + 1) % 4;
        position_.step = 0;
    }
    position_.stage = StageOfStep(position_.step);
}

void WatchState::Presented(uint32_t frame) {
    // A run the program has finished but the machine has not closed yet
    // (it closes at the program's next operation) is on the screen already.
    if (const pc::TraceEvent* open = machine_.OpenDacRun()) {
        bool stepping = stepping_;
        stepping_ = false;
        DacWritten(machine_, *open);
        stepping_ = stepping;
        openSeen_ = true;
    }
    shownFrame_ = frame;
    shownTicks_ = machine_.Now();
    shownScreen_ = ScreenShown(machine_);
    shownPosition_ = shownScreen_ == ShownScreen::Picture ? position_ : AnimationPosition();
    memcpy(shownDac_, machine_.Dac(), sizeof shownDac_);
    memcpy(shownMarks_, marks_, sizeof shownMarks_);
    // How far down the frame shown the last upload reached (on a slow bus
    // past the blank, into the picture).
    shownUploadEndLine_ = shownScreen_ == ShownScreen::Picture && machine_.LastUploadEnd() > 0
                              ? pc::ScanLineAt(machine_.LastUploadEnd())
                              : -1;
}

bool WatchState::Apply(WatchAction action) {
    pc::ClockMapping& clock = machine_.Clock();
    int64_t host = machine_.Host().Now();
    if (action != WatchAction::AnimationStep && action != WatchAction::ColourTable && action != WatchAction::KeyHelp)
        stepping_ = false;
    switch (action) {
        case WatchAction::NoAction: return false;
        case WatchAction::PauseResume:
            if (clock.Paused(host))
                clock.Resume(host);
            else
                clock.Pause(host);
            return true;
        case WatchAction::FrameStep: {
            // From where the clock stands (it may be ahead of the program,
            // which is itself waiting for it).
            int64_t now = clock.MachineAt(host);
            if (now < machine_.Now()) now = machine_.Now();
            clock.PauseAt(host, pc::RetraceStartTime(pc::FrameAt(now) + 1));
            return true;
        }
        case WatchAction::AnimationStep: {
            // The step is the first upload that begins from here on (one
            // made earlier but not yet taken in is the one shown already).
            stepping_ = true;
            stepSeen_ = false;
            stepFrom_ = std::max(clock.MachineAt(host), machine_.Now());
            clock.Resume(host);
            return true;
        }
        case WatchAction::Slower:
        case WatchAction::Faster:
            clock.SetSpeedLog2(host, clock.SpeedLog2() + (action == WatchAction::Faster ? 1 : -1));
            return true;
        case WatchAction::ColourTable: tableShown_ = !tableShown_; return true;
        case WatchAction::KeyHelp: keyHelpShown_ = !keyHelpShown_; return true;
    }
    return false;
}

void WatchState::StartPaused(int64_t from) {
    int64_t first = std::max<int64_t>(from, pc::RetraceStartTime(1));
    int64_t host = machine_.Host().Now();
    // The clock as the machine set it, at `from` now.
    machine_.Clock().Anchor(host, from);
    machine_.Clock().PauseAt(host, pc::RetraceStartTime(pc::FrameAt(first - 1) + 1));
}

bool WatchState::KeyTyped(uint8_t character) {
    if (character != 0x1B || !machine_.RealClock()) return false;
    pc::ClockMapping& clock = machine_.Clock();
    int64_t host = machine_.Host().Now();
    if (!clock.Paused(host) && clock.StopAt() == INT64_MAX) return false;
    stepping_ = false;
    clock.Resume(host);
    return true;
}

WatchStatus WatchState::StatusNow() const {
    WatchStatus s;
    s.screen = shownScreen_;
    s.position = shownPosition_;
    s.frame = shownFrame_;
    s.ticks = shownTicks_;
    s.speedLog2 = machine_.Clock().SpeedLog2();
    s.paused = machine_.RealClock() && machine_.Clock().Paused(machine_.Host().Now());
    s.seeking = machine_.Seeking();
    s.uploadEndLine = shownUploadEndLine_;
    return s;
}

}  // namespace host
