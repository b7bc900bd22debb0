// Watching the machine closely: the launcher's own keys (pause, frame step,
// step to the next animation step, speed, the colour table and the key
// help) and what the status line says about the frame shown. Nothing here
// writes the frame buffer or the DAC: the program sees only machine time,
// which these keys map onto real time.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "machine/machine.h"

namespace host {

enum class WatchAction {
    NoAction,
    PauseResume,
    FrameStep,      // to the next vertical retrace, then paused
    AnimationStep,  // to the first frame that shows the next animation step, then paused
    Slower,
    Faster,
    ColourTable,  // the colour table beside or over the picture, on and off
    KeyHelp,      // the list of these keys, on and off
};

// The launcher's keys, as each display writes them, for --help and the
// on-screen key list: {keys, what they do}.
struct KeyHelpLine {
    const char* keys;
    const char* action;
};
const std::vector<KeyHelpLine>& WindowKeyHelp();    // window and web page
const std::vector<KeyHelpLine>& TerminalKeyHelp();  // the terminal's prefix key and a letter

// The keys a PC keyboard never delivers to a program, which the window and
// the page keep for the launcher.
enum class LauncherKey { Pause, ScrollLock, PrintScreen, Menu, F11, F12 };
// What such a key does with its modifiers; NoAction where the frontend keeps it
// for its own use (F11 full screen, F12 and Print Screen a picture).
WatchAction WindowKeyAction(LauncherKey key, bool shift, bool ctrl);

// The terminal's prefix key, Ctrl-], which the program never sees.
constexpr uint8_t kTerminalPrefix = 0x1D;
// The action of the letter typed after the prefix; NoAction for any other.
WatchAction TerminalPrefixAction(uint8_t letter);

// Takes the launcher's keys out of what a terminal sends: the prefix key and
// the byte after it never reach the keyboard decoder.
class TerminalPrefixFilter {
public:
    // Appends to `program` the bytes meant for the program, to `actions`
    // the launcher's actions, in the order typed.
    void Feed(const uint8_t* data, size_t size, std::vector<uint8_t>& program, std::vector<WatchAction>& actions);

private:
    bool prefixed_ = false;
};

enum class ShownScreen { Title, Credits, Help, Picture, Text, Other };
const char* ShownScreenName(ShownScreen screen);
// What a machine's screen shows, told from its mode and text.
ShownScreen ScreenShown(const pc::Machine& machine);

// Where the animation is: the phase (white, red, green, blue), the stage 1
// to 4 within it, and the step within the phase (from 0).
struct AnimationPosition {
    bool animating = false;
    int phase = 0;
    int stage = 0;
    int step = 0;
    bool operator==(const AnimationPosition& o) const {
        return animating == o.animating && phase == o.phase && stage == o.stage && step == o.step;
    }
};
const char* PhaseName(int phase);
// The stage of step i within a phase.
int StageOfStep(int step);

struct WatchStatus {
    ShownScreen screen = ShownScreen::Other;
    AnimationPosition position;
    uint32_t frame = 0;
    int64_t ticks = 0;
    int speedLog2 = 0;
    bool paused = false;
    bool seeking = false;
    // The scan line (0 to 448) on which the last upload before the frame
    // ended, in the picture; -1 for none. Below line 399 the frame tore.
    int uploadEndLine = -1;
};
// "picture  red phase, stage 2, step 70  frame 1234  12.345 s  speed 1/2  paused"
std::string FormatStatus(const WatchStatus& status);
// The same in at most `width` characters: the full form when it fits, else
// a short one ("paused  red 2:70  f1234  12.345 s  1/2  line 43 torn"),
// cut from its end only when even that is too long.
std::string FormatStatus(const WatchStatus& status, size_t width);

// Follows the program's DAC uploads to tell the animation's position, keeps
// what the frame last presented showed, and carries out the launcher's keys
// on the machine's clock.
class WatchState : public pc::Observer {
public:
    explicit WatchState(pc::Machine& machine);
    ~WatchState() override;
    WatchState(const WatchState&) = delete;
    WatchState& operator=(const WatchState&) = delete;

    // The runs of DAC data among the machine's events.
    void Event(const pc::Machine& machine, const pc::TraceEvent& event) override {
        if (event.kind == pc::EventKind::Dac) DacWritten(machine, event);
    }
    void DacWritten(const pc::Machine& machine, const pc::TraceEvent& run);

    // A frame is being shown: what the status line and the colour table
    // show from now on is that frame's.
    void Presented(uint32_t frame);

    // Carries out a launcher key; false for NoAction.
    bool Apply(WatchAction action);

    // Before the run: it goes as far as the first frame shown at or after
    // `from` (the --start-at moment, or 0) and stops there, paused.
    void StartPaused(int64_t from);

    // A key the frontend has just typed for the program. ESC ends a paused
    // run as it ends a running one: the program takes it at its next step,
    // so the clock goes on (and a step under way is dropped). True when
    // that changed the clock.
    bool KeyTyped(uint8_t character);

    WatchStatus StatusNow() const;
    // The DAC (768 bytes, 6-bit) of the frame presented last.
    const uint8_t* ShownDac() const { return shownDac_; }
    // Entries that the last upload before that frame wrote.
    bool LastUploaded(int entry) const { return shownMarks_[entry]; }
    // Where the animation was at that frame, as the uploads tell it.
    AnimationPosition ShownPosition() const { return shownPosition_; }

    bool TableShown() const { return tableShown_; }
    bool KeyHelpShown() const { return keyHelpShown_; }

private:
    void StepUpload(const pc::TraceEvent& run);
    // Whether any pixel carries a column colour (the tiles' bands move).
    bool TilesMove() const;

    pc::Machine& machine_;
    // Uploads so far.
    int blockUploads_ = 0;  // DAC runs from entry 0 in mode 13h
    AnimationPosition position_;
    int whiteSteps_ = 256;
    bool marks_[256] = {};
    // The last run taken in, by its start, so that one seen while still
    // open is not taken twice.
    int64_t countedTime_ = -1;
    int countedFirst_ = -1;
    bool openSeen_ = false;
    // The frame shown.
    uint32_t shownFrame_ = 0;
    int64_t shownTicks_ = 0;
    ShownScreen shownScreen_ = ShownScreen::Other;
    AnimationPosition shownPosition_;
    uint8_t shownDac_[768] = {};
    int shownUploadEndLine_ = -1;
    bool shownMarks_[256] = {};
    // An animation step asked for: the clock stops at the first retrace
    // after the step's last byte, before the next step's first write.
    bool stepping_ = false;
    bool stepSeen_ = false;
    int64_t stepFrom_ = 0;  // machine time when the step was asked for
    bool tableShown_ = false;
    bool keyHelpShown_ = false;
};

}  // namespace host
