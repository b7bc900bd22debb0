// DOS of the emulated PC: int 21h (the time of day, the exit), the command
// tail, and the console's text output and keyboard input.
#include <algorithm>

#include "machine/machine.h"
#include "machine/retrace_path.h"

namespace pc {

void Machine::Int21(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
    (void)bx;
    uint8_t ah = static_cast<uint8_t>(ax >> 8);
    TraceEvent e;
    e.kind = EventKind::Int21;
    e.ax = ax;
    Emit(e);
    if (ah == 0x2C) {
        SyncToHost();
        int64_t tod = (config_.startTimeOfDay + now_) % kTicksPerDay;
        int64_t hundredths = tod / (kTicksPerSecond / 100);
        int64_t seconds = hundredths / 100;
        cx = static_cast<uint16_t>(((seconds / 3600) << 8) | ((seconds / 60) % 60));
        dx = static_cast<uint16_t>(((seconds % 60) << 8) | (hundredths % 100));
    } else if (ah == 0x4C) {
        FlushDacWrite();
        TraceEvent exitEvent;
        exitEvent.kind = EventKind::Exit;
        exitEvent.value = ax & 0xFF;
        Emit(exitEvent);
        throw ProgramExit{static_cast<uint8_t>(ax & 0xFF)};
    }
}

uint8_t Machine::CommandTailByte(uint8_t index) const {
    const std::string& tail = config_.commandTail;
    if (index == 0) return static_cast<uint8_t>(std::min<size_t>(tail.size(), 126));
    if (index <= tail.size() && index <= 126) return static_cast<uint8_t>(tail[index - 1]);
    return index == tail.size() + 1 ? 0x0D : 0;
}

// ---------------------------------------------------------------------------
// Text output
// ---------------------------------------------------------------------------

void Machine::ClearScreen() {
    NoteOperation(PollKind::None);
    console_.Clear();
}

void Machine::SetTextColour(uint8_t colour) {
    NoteOperation(PollKind::None);
    console_.SetColour(colour);
}

void Machine::PutChar(uint8_t c) {
    if (c == 7) {
        TraceEvent e;
        e.kind = EventKind::Bell;
        Emit(e);
        if (frontend_) frontend_->Bell();
        return;
    }
    console_.Put(c);
}

void Machine::WriteText(const char* text, bool lineEnd) {
    NoteOperation(PollKind::None);
    TraceEvent e;
    e.kind = EventKind::Text;
    e.text = text;
    e.line = lineEnd;
    Emit(e);
    // Text reaches the screen only in a text mode; a bell rings in any mode.
    bool visible = InTextMode();
    for (const char* p = text; *p; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (visible || c == 7) PutChar(c);
    }
    if (lineEnd && visible) {
        PutChar(13);
        PutChar(10);
    }
}

std::vector<std::string> Machine::ScreenRows() const {
    if (!InTextMode()) return {};
    return console_.Rows();
}

// ---------------------------------------------------------------------------
// Keyboard input
// ---------------------------------------------------------------------------

PC_RETRACE_PATH bool Machine::KeyAvailable() {
    bool spinning = lastPoll_ == PollKind::KeyAvailable;
    NoteOperation(PollKind::KeyAvailable);
    SyncToHost();
    keyboard_.DeliverDue(now_);
    if (!keyboard_.HasKey() && spinning) WaitForKey();
    return keyboard_.HasKey();
}

void Machine::WaitForKey() {
    while (!keyboard_.HasKey()) {
        if (Seeking() && (!keyboard_.MoreScripted() || keyboard_.NextScriptedTime() > config_.seekUntil)) {
            // Seeking, no --keys entry before the moment: Space answers.
            keyboard_.Type(' ', 0x39);
            return;
        }
        bool more = keyboard_.MoreScripted() || (frontend_ && frontend_->Interactive());
        if (!more) {
            // Nothing will ever type: let whatever is still owed happen, then
            // give up instead of hanging.
            givingUpOnKey_ = true;
            for (;;) {
                int64_t next = kNever;
                for (Listener* l : listeners_)
                    if (l->Pending()) next = std::min(next, l->NextTime());
                if (next == kNever) break;
                AdvanceTo(std::max(next, now_), false);
            }
            FlushDacWrite();
            throw RunStopped{RunStopped::NoMoreKeys};
        }
        int64_t target = keyboard_.MoreScripted() ? keyboard_.NextScriptedTime() : kNever;
        AdvanceTo(target, true);
    }
}

uint8_t Machine::ReadKey() {
    NoteOperation(PollKind::None);
    SyncToHost();
    keyboard_.DeliverDue(now_);
    if (!keyboard_.HasKey()) WaitForKey();
    uint8_t character = keyboard_.Read();
    TraceEvent e;
    e.kind = EventKind::Key;
    e.value = character;
    Emit(e);
    return character;
}

}  // namespace pc
