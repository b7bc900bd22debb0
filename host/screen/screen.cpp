#include "host/screen/screen.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "host/screen/text_picture.h"
#include "host/screen/watch_state.h"

namespace host {

namespace {

// Hands what the screen shows at `frame` to `sink` as byte runs, cheap
// parts first.
template <typename Sink>
void WalkScreen(const pc::Machine& machine, uint32_t frame, Sink& sink) {
    uint8_t header[6] = {machine.Mode(), static_cast<uint8_t>(machine.TextColumns()), 0, 0, 0, 0};
    if (machine.InTextMode()) {
        header[2] = static_cast<uint8_t>(machine.CursorRow());
        header[3] = static_cast<uint8_t>(machine.CursorColumn());
        header[4] = CursorShownAt(frame) ? 1 : 0;
        header[5] = BlinkingShownAt(frame) ? 1 : 0;
    }
    sink(header, sizeof header);
    sink(machine.Dac(), pc::kDacBytes);
    if (machine.InMode13()) {
        // A frame that tore differs from the whole one after it, though the
        // DAC did not change in between.
        const pc::FrameColours colours = machine.ColoursOfFrame(frame);
        if (colours.Changed())
            for (const pc::FrameColours::Band& band : colours.bands) {
                const uint8_t line[2] = {static_cast<uint8_t>(band.firstLine >> 8),
                                         static_cast<uint8_t>(band.firstLine)};
                sink(line, sizeof line);
                sink(band.dac, pc::kDacBytes);
            }
        sink(machine.FrameBuffer(), pc::kScreenPixels);
    } else if (machine.InTextMode()) {
        sink(machine.PaletteRegs(), pc::kPaletteRegisters);
        uint8_t cells[pc::TextConsole::kMaxColumns * 2];
        for (int row = 0; row < pc::Machine::kTextRows; ++row) {
            for (int column = 0; column < machine.TextColumns(); ++column) {
                uint16_t cell = machine.TextCell(row, column);
                cells[column * 2] = static_cast<uint8_t>(cell & 0xFF);
                cells[column * 2 + 1] = static_cast<uint8_t>(cell >> 8);
            }
            sink(cells, static_cast<size_t>(machine.TextColumns()) * 2);
        }
    }
}

struct AppendTo {
    std::vector<uint8_t>& out;
    void operator()(const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); }
};

// Compares with what was remembered, stopping at the first difference.
struct CompareWith {
    const std::vector<uint8_t>& last;
    size_t position = 0;
    bool same = true;
    void operator()(const uint8_t* data, size_t size) {
        if (!same) return;
        same = position + size <= last.size() && memcmp(last.data() + position, data, size) == 0;
        position += size;
    }
};

}  // namespace

bool ScreenChangeWatch::Differs(const pc::Machine& machine, uint32_t frame) const {
    if (last_.empty()) return true;
    CompareWith compare{last_};
    WalkScreen(machine, frame, compare);
    return !compare.same || compare.position != last_.size();
}

void ScreenChangeWatch::Remember(const pc::Machine& machine, uint32_t frame) {
    last_.clear();
    AppendTo append{last_};
    WalkScreen(machine, frame, append);
}

bool ScreenChangeWatch::Changed(const pc::Machine& machine, uint32_t frame) {
    if (!Differs(machine, frame)) return false;
    Remember(machine, frame);
    return true;
}

int64_t FramePresenter::NextTime() const {
    return pacing_ ? pacing_->NextTime(next_, still_, watch_) : pc::RetraceStartTime(next_);
}

bool FramePresenter::Show(const pc::Machine& machine, uint32_t frame) {
    still_ = !watch_.Changed(machine, frame);
    if (still_) return false;
    if (WatchState* watch = screen_.Watch()) watch->Presented(frame);
    screen_.Present(machine, frame);
    return true;
}

void FramePresenter::Fire(pc::Machine& machine, int64_t time) {
    if (pacing_) {
        // A look that comes late shows where the machine is.
        uint32_t frame = std::max(pc::FrameAt(time), machine.Frame());
        next_ = frame + 1;
        bool presented = pacing_->ShowsAt(machine, frame) && Show(machine, frame);
        pacing_->Looked(machine, frame, presented);
        return;
    }
    uint32_t frame = pc::FrameAt(time);
    // While a seek runs ahead in virtual time nothing is shown: the first
    // frame in real time shows where it got to. On the real clock a frame
    // is shown while it is due: once the next one is due too (a display
    // slower than the frame rate, at a high speed), it is dropped, so that
    // the machine keeps its pace.
    bool late = false;
    if (machine.RealClock() && !machine.Seeking()) {
        int64_t nextDue = machine.Clock().HostAt(pc::RetraceStartTime(frame + 1));
        late = nextDue != INT64_MAX && machine.Host().Now() >= nextDue;
    }
    if (!machine.Seeking() && !late) Show(machine, frame);
    // After a stall (a stopped process, a slow host) go on from the
    // machine's present, never through the frames that were missed.
    uint32_t now = machine.Frame();
    next_ = (now > frame ? now : frame) + 1;
}

namespace {
void (*displayLostHandler)() = nullptr;
}  // namespace

void SetDisplayLostHandler(void (*handler)()) { displayLostHandler = handler; }

void DisplayLost() {
    void (*handler)() = displayLostHandler;
    displayLostHandler = nullptr;  // once: the handler may itself lose the display again
    if (handler) handler();
    _exit(1);
}

}  // namespace host
