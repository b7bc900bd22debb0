#include "host/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "host/files/write_all.h"
#include "host/screen/picture_aspect.h"
#include "host/screen/watch_state.h"
#include "host/terminal/sixel.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_painter.h"
#include "host/terminal/terminal_questions.h"
#include "host/terminal/watch_cells.h"
#include "host/terminal/whole_frames.h"

namespace host {

namespace {

// What the signal handlers need to give the terminal back; set while a
// terminal screen is open.
struct termios gSaved;
struct termios gRaw;
volatile sig_atomic_t gActive = 0;
volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gRepaint = 0;

const char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
// CAN first, for the same reason as in Paint (it also ends a sixel image
// cut short); the screen cleared, which clears any image on it.
const char kLeave[] = "\x18\x1b[0m\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";

// What palette mode changes on entering, and what puts it back as the
// questions found it (TerminalRestore), set before the signal handlers.
char gSetup[64];
size_t gSetupSize = 0;
char gRestore[160];
size_t gRestoreSize = 0;
// What ends an image that a stop or an exit cuts short, before anything
// else is written (kitty: its string and its chunks).
char gCutShort[32];
size_t gCutShortSize = 0;

// Writes the goodbye whole even after a stop was asked for (WriteAll gives
// up then, and the terminal would stay on the alternate screen): it waits
// for the terminal to take it, up to 2 s in all, so that one that reads
// nothing cannot hold the exit. Async-signal-safe.
void WriteGoodbye(const char* data, size_t size) {
    int waited = 0;
    while (size > 0 && waited < 2000) {
        struct pollfd p = {STDOUT_FILENO, POLLOUT, 0};
        int ready = poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) {
            waited += 100;
            continue;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Both are async-signal-safe.
void LeaveTerminal() {
    int saved = errno;
    if (gCutShortSize) WriteGoodbye(gCutShort, gCutShortSize);
    WriteGoodbye(kLeave, sizeof kLeave - 1);
    if (gRestoreSize) WriteGoodbye(gRestore, gRestoreSize);
    errno = saved;
    tcsetattr(STDOUT_FILENO, TCSANOW, &gSaved);
}
void EnterTerminal() {
    tcsetattr(STDOUT_FILENO, TCSANOW, &gRaw);
    WriteAll(STDOUT_FILENO, kEnter, sizeof kEnter - 1);
    if (gSetupSize) WriteAll(STDOUT_FILENO, gSetup, gSetupSize);
}

void SetSequence(char* buffer, size_t room, size_t& size, const std::string& text) {
    size = text.size() < room ? text.size() : 0;
    memcpy(buffer, text.data(), size);
}

void OnFatalSignal(int sig) {
    if (gActive) LeaveTerminal();
    gActive = 0;
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnStopSignal(int) {
    int saved = errno;
    if (gActive) LeaveTerminal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);
    // Continued, or never stopped (an orphaned process group ignores the
    // stop): take the terminal again. SIGCONT's handler, held back until
    // this one returns, does so too, which does no harm.
    if (gActive) EnterTerminal();
    gRepaint = 1;
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGCONT);
    sigaction(SIGTSTP, &action, nullptr);
    errno = saved;
}

void OnContinue(int) {
    int saved = errno;
    // The shell may have changed the settings while we were stopped.
    if (gActive) EnterTerminal();
    gRepaint = 1;
    errno = saved;
}

void OnResize(int) { gResized = 1; }

// Every signal whose default action ends the process, but those that end
// the run as ESC does (SIGINT, SIGTERM, SIGHUP, SIGPIPE: see main.cpp) and
// SIGKILL, which cannot be caught: each gives the terminal back, then acts.
const int kFatalSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                             SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,  SIGABRT};

class TerminalScreen : public Screen {
public:
    ~TerminalScreen() override {
        if (opened_) {
            // Whatever is still queued for the screen would only be lost.
            gActive = 0;
            LeaveTerminal();
            for (size_t i = 0; i < previous_.size(); ++i) sigaction(signals_[i], &previous_[i], nullptr);
        }
        if (fd_ >= 0) close(fd_);
    }

    bool Open(const TerminalSettings& settings, std::string& error) {
        const char* name = ttyname(STDOUT_FILENO);
        if (!name) {
            error = "standard output is not a terminal";
            return false;
        }
        // A descriptor of our own, non-blocking, so that a slow terminal
        // makes us drop frames instead of stalling the machine; keys are read
        // from it too, whatever standard input is.
        fd_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            error = std::string("cannot open ") + name + ": " + strerror(errno);
            return false;
        }
        if (tcgetattr(STDOUT_FILENO, &gSaved) != 0) {
            error = std::string("cannot read the terminal settings: ") + strerror(errno);
            return false;
        }
        gRaw = gSaved;
        // Keys one by one, unechoed; Ctrl-C, Ctrl-Z and Ctrl-\ stay signals.
        gRaw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
        gRaw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
        // Output as it is: the painter writes no newlines, only cursor moves,
        // and without output processing the kernel copies a frame instead of
        // looking at every byte of it.
        gRaw.c_oflag &= ~OPOST;
        gRaw.c_cc[VMIN] = 1;  // with O_NONBLOCK: EAGAIN, not 0, when no key is there
        gRaw.c_cc[VTIME] = 0;
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        auto install = [&](int sig, void (*handler)(int)) {
            struct sigaction old;
            action.sa_handler = handler;
            sigaction(sig, &action, &old);
            signals_.push_back(sig);
            previous_.push_back(old);
        };
        for (int sig : kFatalSignals) {
            // A signal ignored when we were started (SIGQUIT under nohup or
            // in a script's background job) stays ignored.
            struct sigaction old = {};
            sigaction(sig, nullptr, &old);
            if (old.sa_handler != SIG_IGN) install(sig, OnFatalSignal);
        }
        install(SIGCONT, OnContinue);
        install(SIGWINCH, OnResize);
        sigaddset(&action.sa_mask, SIGCONT);
        install(SIGTSTP, OnStopSignal);
        // The questions, in raw mode before the first frame; their answers
        // go nowhere else.
        gRestoreSize = gSetupSize = gCutShortSize = 0;
        tcsetattr(STDOUT_FILENO, TCSANOW, &gRaw);
        gActive = 1;
        opened_ = true;
        AskTerminal(fd_, decoder_, caps_, typedEarly_);
        ColourDepth depth;
        TerminalDescription described = DescribeTerminal();
        bool environmentSays = described.colorterm == "truecolor" || described.colorterm == "24bit";
        if (settings.colors.empty() && !environmentSays && caps_.directColour) {
            depth = ColourDepth::k24Bit;
        } else if (!ChooseColourDepth(settings.colors, described, depth, error)) {
            gActive = 0;
            tcsetattr(STDOUT_FILENO, TCSANOW, &gSaved);
            opened_ = false;
            for (size_t i = 0; i < previous_.size(); ++i) sigaction(signals_[i], &previous_[i], nullptr);
            return false;
        }
        painter_.SetDepth(depth);
        SetTerminalPalette(caps_.palette);
        GraphicsSetting setting;
        setting.multiplexer = InsideMultiplexer();
        setting.tearingBus = settings.tearingBus;
        std::string warning;
        graphics_ = ChooseTerminalGraphics(settings.graphics, caps_, setting, warning);
        if (!warning.empty()) {
            // On the normal screen, where it stays after the run.
            warning += "\r\n";
            WriteAll(STDERR_FILENO, warning.data(), warning.size());
        }
        if (graphics_ == TerminalGraphics::Palette) {
            // Registers shared by all images, 256 of them; given back at the end.
            std::string setup = "\x1b[?1070l";
            if (caps_.registers < 256) setup += "\x1b[?1;3;256;0S";
            TerminalCapabilities restore = caps_;
            if (caps_.registers >= 256) restore.registers = -1;  // not changed
            if (caps_.privateRegisters != 1) restore.privateRegisters = -1;
            SetSequence(gSetup, sizeof gSetup, gSetupSize, setup);
            SetSequence(gRestore, sizeof gRestore, gRestoreSize, TerminalRestore(restore));
            redraw_ = TerminalRedraw(caps_);
            image_.cellWidth = caps_.cellWidth;
            image_.cellHeight = caps_.cellHeight;
            image_.maxWidth = caps_.imageWidth;
            image_.maxHeight = caps_.imageHeight;
        }
        if (graphics_ == TerminalGraphics::Sixel || graphics_ == TerminalGraphics::Kitty) {
            const ImageProtocol protocol =
                graphics_ == TerminalGraphics::Sixel ? ImageProtocol::Sixel : ImageProtocol::Kitty;
            frames_ = std::make_unique<WholeFrames>(protocol, caps_.answered, [this] { return HostNow(); });
            // A sixel frame may need 256 registers: raised where the terminal
            // has fewer, the number found given back at the end. Kitty's
            // images go with their data, whatever ends the run.
            std::string setup, restore = WholeFrames::Farewell(protocol);
            if (protocol == ImageProtocol::Sixel && caps_.registers >= 0 && caps_.registers < 256) {
                setup = "\x1b[?1;3;256;0S";
                TerminalCapabilities found;
                found.registers = caps_.registers;
                restore += TerminalRestore(found);
            }
            SetSequence(gSetup, sizeof gSetup, gSetupSize, setup);
            SetSequence(gRestore, sizeof gRestore, gRestoreSize, restore);
            SetSequence(gCutShort, sizeof gCutShort, gCutShortSize, WholeFrames::CutShort(protocol));
            image_.cellWidth = caps_.cellWidth;
            image_.cellHeight = caps_.cellHeight;
            image_.maxWidth = caps_.imageWidth;
            image_.maxHeight = caps_.imageHeight;
            // The answers to the query after each frame come through the
            // decoder, which keeps them for us.
            decoder_.KeepReplies(true);
            // The terminals that draw such images take 24-bit colours, and
            // the cells around the picture are in its overscan colour; when
            // nothing else says how many colours, they are drawn in 24 bits.
            if (settings.colors.empty() && !environmentSays) painter_.SetDepth(ColourDepth::k24Bit);
        }
        EnterTerminal();
        ReadSize();
        return true;
    }

    void Present(const pc::Machine& machine, uint32_t frame) override {
        Flush();
        // A whole frame waits for the terminal's answer to the one before;
        // one that replaces another waiting is counted as dropped.
        const bool mayGo = !frames_ || frames_->Offer(machine, frame);
        if (!pending_.empty() || !mayGo) {
            dirty_ = true;  // the terminal has not taken the last frame yet
            return;
        }
        Paint(machine, frame);
    }

    void Wait(int64_t deadline, bool wakeOnInput) override {
        if (machine_ && !typedEarly_.empty()) {
            // Typed while the terminal was being asked.
            bool typed = Type(typedEarly_);
            typedEarly_.clear();
            if (typed && wakeOnInput) return;
        }
        if (hungUp_) {
            SleepUntil(deadline);
            return;
        }
        for (;;) {
            if (gResized) {
                gResized = 0;
                ReadSize();
            }
            if (gRepaint) {
                // Back from a stop: what was cut short was ended on leaving.
                gRepaint = 0;
                painter_.Reset(columns_, rows_);
                pending_.clear();
                written_ = 0;
                dirty_ = true;
                if (frames_) frames_->Lost();
            }
            Flush();
            if (dirty_ && pending_.empty() && machine_ && (!frames_ || frames_->CanSend()))
                Paint(*machine_, machine_->Frame());
            int64_t now = HostNow();
            if (settleAt_ && now >= settleAt_ && pending_.empty()) {
                // Once the updates stop (a pause, a still palette), the
                // window is drawn once more in the last colours: a redraw
                // still under way when the last update came may have drawn
                // the ones before.
                settleAt_ = 0;
                pending_ += redraw_[redrawTurn_++ % redraw_.size()];
                Flush();
            }
            bool typed = false;
            if (decoder_.Waiting() && now >= decoder_.Deadline()) {
                std::vector<PcKeystroke> keys;
                decoder_.Expire(now, keys);
                typed = Type(keys);
            }
            if (typed && wakeOnInput) return;
            if (clockChanged_) {
                // A key that changed the clock (ESC in a paused run): the
                // machine looks at it.
                clockChanged_ = false;
                return;
            }
            if (now >= deadline) return;
            int64_t until = deadline;
            if (decoder_.Waiting() && decoder_.Deadline() < until) until = decoder_.Deadline();
            if (settleAt_ && settleAt_ > now && settleAt_ < until) until = settleAt_;
            if (frames_ && dirty_ && frames_->Deadline() < until) until = frames_->Deadline();
            struct pollfd p = {fd_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};
            int64_t ns = until - now;
            struct timespec timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            int ready = ppoll(&p, 1, &timeout, nullptr);
            if (ready < 0) {
                if (errno == EINTR) return;  // a signal: let the machine look at it
                continue;
            }
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                // The terminal went away: the run ends, and what is left of it
                // waits without it.
                if (machine_) machine_->RequestStop(pc::RunStopped::Interrupted);
                hungUp_ = true;
                return;
            }
            if (p.revents & POLLIN) {
                if (ReadKeys() && wakeOnInput) return;
                if (clockChanged_) {
                    // The machine looks at its clock again.
                    clockChanged_ = false;
                    return;
                }
            }
        }
    }

    void Bell() override { WriteAll(STDOUT_FILENO, "\a", 1); }

    // The mode in use, for the status line and the tests.
    TerminalGraphics Graphics() const { return graphics_; }

private:
    void ReadSize() {
        struct winsize size = {};
        if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            terminalColumns_ = size.ws_col;
            terminalRows_ = size.ws_row;
        }
        // Cells beyond what the picture can use would only cost memory (a
        // terminal may say 65535 x 65535): the view is worked at most at
        // this size, in the top left corner.
        columns_ = std::min(terminalColumns_, kMostColumns);
        rows_ = std::min(terminalRows_, kMostRows);
        painter_.Reset(columns_, rows_);
        // The rest of a frame of cells may go (what follows begins with
        // CAN); the rest of an image must go out, as a terminal would read
        // what followed a cut in it as its data.
        if (!frames_) {
            pending_.clear();
            written_ = 0;
        }
        dirty_ = true;
    }

    void Paint(const pc::Machine& machine, uint32_t frame) {
        int cursorRow, cursorColumn;
        bool palette = graphics_ == TerminalGraphics::Palette;
        ImagePlacement* image = palette || frames_ ? &image_ : nullptr;
        if (image) image_.scale = 0;
        if (watch_)
            WatchCells(machine, *watch_, frame, columns_, rows_, cells_, cursorRow, cursorColumn, image);
        else
            ScreenCells(machine, frame, columns_, rows_, cells_, cursorRow, cursorColumn, image);
        NameMode();
        SayWhatIsUsed();
        if (palette) {
            PaintImage(machine, cursorRow, cursorColumn);
        } else if (frames_) {
            // The cells (around the picture, the status line), then the
            // picture as the frame last offered, which the status line names.
            const bool cleared = !painter_.Known();
            painter_.Paint(cells_, cursorRow, cursorColumn, pending_);
            frames_->Paint(image_, cleared, pending_);
        } else {
            painter_.Paint(cells_, cursorRow, cursorColumn, pending_);
        }
        dirty_ = false;
        Flush();
    }

    // In a terminal larger than the view, the status line (the last row)
    // says how much of it is used, before the mode's name.
    void SayWhatIsUsed() {
        if (!watch_ || rows_ <= kTerminalRowsNeeded) return;
        if (columns_ == terminalColumns_ && rows_ == terminalRows_) return;
        const std::string note = "using " + std::to_string(columns_) + " x " + std::to_string(rows_) + " of " +
                                 std::to_string(terminalColumns_) + " x " + std::to_string(terminalRows_);
        TerminalCell* row = &cells_[static_cast<size_t>(rows_ - 1) * columns_];
        int end = columns_;
        while (end > 0 && row[end - 1].background == kLabelGrey) --end;  // the mode's name
        if (static_cast<int>(note.size()) + 2 > end) return;
        for (size_t i = 0; i < note.size(); ++i) {
            TerminalCell& cell = row[end - 1 - note.size() + i];
            cell.character = static_cast<uint8_t>(note[i]);
            cell.foreground = kLabelGrey;  // the status line's grey on black
            cell.background = 0x000000;
        }
    }

    // The status line (the last row, when the watch draws one) ends with the
    // name of the mode in use.
    void NameMode() {
        if (!watch_ || rows_ <= kTerminalRowsNeeded) return;
        std::string name = std::string(" ") + TerminalGraphicsName(graphics_);
        if ((graphics_ == TerminalGraphics::Palette || frames_) && image_.scale == 0)
            name += " (too small: cells)";
        else if (frames_)
            name += " at " + std::to_string(image_.scale) + "x";
        if (frames_) name += ", " + std::to_string(frames_->Dropped()) + " dropped";
        name += " ";
        if (static_cast<int>(name.size()) >= columns_) return;
        TerminalCell* cell = &cells_[static_cast<size_t>(rows_ - 1) * columns_ + columns_ - name.size()];
        for (char c : name) {
            // Black on grey, as a label.
            cell->character = static_cast<uint8_t>(c);
            cell->background = kLabelGrey;
            cell->foreground = c == ' ' ? cell->background : 0x000000;
            ++cell;
        }
    }

    // Palette mode: the frame buffer as one sixel image in registers 0-255,
    // sent only when it, its place or what covers it changes; at each frame
    // after that, the registers of the DAC entries that changed.
    void PaintImage(const pc::Machine& machine, int cursorRow, int cursorColumn) {
        bool picture = image_.scale > 0;
        const ViewRect& area = image_.cells;
        if (picture != pictureShown_ || (picture && (area.x != shownArea_.x || area.y != shownArea_.y ||
                                                     area.w != shownArea_.w || area.h != shownArea_.h))) {
            // Between text and picture, or moved: the screen cleared, and
            // with it the image.
            painter_.Reset(columns_, rows_);
            imageSent_ = false;
        }
        pictureShown_ = picture;
        shownArea_ = area;
        if (!picture) {
            painter_.Paint(cells_, cursorRow, cursorColumn, pending_);
            return;
        }
        // A cell of the key list that is gone leaves its text on the image
        // until the image is drawn again.
        std::vector<bool> covered(static_cast<size_t>(area.w * area.h));
        bool uncovered = false;
        for (int y = 0; y < area.h; ++y)
            for (int x = 0; x < area.w; ++x) {
                size_t k = static_cast<size_t>(y * area.w + x);
                covered[k] = cells_[static_cast<size_t>(area.y + y) * columns_ + area.x + x].character != kImageCell;
                if (!covered[k] && k < covered_.size() && covered_[k]) uncovered = true;
            }
        covered_ = covered;
        const uint8_t* frameBuffer = machine.FrameBuffer();
        bool changed = !imageSent_ || uncovered || !painter_.Known() ||
                       memcmp(frameBuffer, sentPicture_.data(), sentPicture_.size()) != 0 || sentScale_ != image_.scale;
        painter_.Paint(cells_, cursorRow, cursorColumn, pending_);
        // The colours of the frame presented (the status line's), which the
        // machine may have gone past when a frame is painted late.
        const uint8_t* dac = watch_ ? watch_->ShownDac() : machine.Dac();
        if (changed) {
            sentPicture_.assign(frameBuffer, frameBuffer + 320 * 200);
            sentScale_ = image_.scale;
            BuildImage(machine);
            std::vector<SixelRegister> registers;
            for (int e = 0; e < 256; ++e) registers.push_back(RegisterFor(dac, e));
            char move[32];
            snprintf(move, sizeof move, "\x1b[%d;%dH", area.y + 1, area.x + 1);
            pending_ += move;
            AppendSixelImage(padded_.data(), image_.width, image_.height, 1, registers, pending_);
            memcpy(sentDac_, dac, sizeof sentDac_);
            imageSent_ = true;
            // What covers the image is drawn again over it.
            painter_.Forget(area);
            painter_.Paint(cells_, cursorRow, cursorColumn, pending_);
            return;
        }
        std::vector<SixelRegister> registers;
        for (int e = 0; e < 256; ++e)
            if (memcmp(dac + 3 * e, sentDac_ + 3 * e, 3) != 0) registers.push_back(RegisterFor(dac, e));
        if (registers.empty()) return;
        // At the top left, where an image without pixels cannot scroll the
        // screen however it moves the cursor.
        pending_ += "\x1b[1;1H";
        AppendRegisterUpdate(registers, pending_);
        if (!redraw_.empty()) {
            pending_ += redraw_[redrawTurn_++ % redraw_.size()];
            settleAt_ = HostNow() + kSettleNs;
        }
        memcpy(sentDac_, dac, sizeof sentDac_);
        if (cursorRow >= 0 && cursorColumn >= 0) {
            char move[32];
            snprintf(move, sizeof move, "\x1b[%d;%dH", cursorRow + 1, cursorColumn + 1);
            pending_ += move;
        }
    }

    static SixelRegister RegisterFor(const uint8_t* dac, int e) {
        return {e, SixelPercentForDac(dac[3 * e]), SixelPercentForDac(dac[3 * e + 1]),
                SixelPercentForDac(dac[3 * e + 2])};
    }

    // The picture at 4:3 as --aspect=4:3 snapshots it (320 x 240), each
    // pixel then a scale x scale block; the rest of the image's cells in
    // the overscan colour's register.
    void BuildImage(const pc::Machine& machine) {
        int w = 0, h = 0;
        EnlargePicture(machine.FrameBuffer(), 320, 200, 1, Aspect::FourThree, enlarged_, w, h);
        const int scale = image_.scale;
        padded_.assign(static_cast<size_t>(image_.width) * image_.height, machine.PaletteRegs()[16]);
        for (int y = 0; y < h * scale && image_.top + y < image_.height; ++y) {
            uint8_t* row = &padded_[static_cast<size_t>(image_.top + y) * image_.width + image_.left];
            const uint8_t* from = &enlarged_[static_cast<size_t>(y / scale) * w];
            for (int x = 0; x < w * scale && image_.left + x < image_.width; ++x) row[x] = from[x / scale];
        }
    }

    void Flush() {
        while (written_ < pending_.size()) {
            ssize_t n = write(fd_, pending_.data() + written_, pending_.size() - written_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // full: the rest waits for the terminal
            written_ += static_cast<size_t>(n);
        }
        pending_.clear();
        written_ = 0;
    }

    bool ReadKeys() {
        uint8_t buf[256];
        std::vector<PcKeystroke> keys;
        for (;;) {
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n < 0 && errno != EIO) break;
            if (n <= 0) {
                // The terminal went away (SIGHUP says so too).
                if (machine_) machine_->RequestStop(pc::RunStopped::Interrupted);
                hungUp_ = true;
                break;
            }
            // The launcher's prefix key and the letter after it go no further.
            std::vector<uint8_t> program;
            std::vector<WatchAction> actions;
            prefix_.Feed(buf, static_cast<size_t>(n), program, actions);
            decoder_.Feed(program.data(), program.size(), HostNow(), keys);
            if (frames_)
                for (const std::string& reply : decoder_.TakeReplies()) frames_->Reply(reply);
            for (WatchAction action : actions)
                if (watch_ && watch_->Apply(action)) {
                    clockChanged_ = true;
                    dirty_ = true;
                }
        }
        return Type(keys);
    }

    bool Type(const std::vector<PcKeystroke>& keys) {
        for (const PcKeystroke& k : keys) {
            if (machine_) machine_->TypeKey(k.character, k.scan);
            if (watch_ && watch_->KeyTyped(k.character)) {
                clockChanged_ = true;
                dirty_ = true;
            }
        }
        return !keys.empty();
    }

    int fd_ = -1;
    bool opened_ = false;
    TerminalCapabilities caps_;
    std::vector<PcKeystroke> typedEarly_;  // while the questions were asked
    TerminalGraphics graphics_ = TerminalGraphics::Cells;
    std::unique_ptr<WholeFrames> frames_;  // sixel and kitty: whole frames
    ImagePlacement image_;
    bool pictureShown_ = false, imageSent_ = false;
    ViewRect shownArea_{0, 0, 0, 0};
    std::vector<bool> covered_;
    std::vector<uint8_t> sentPicture_, enlarged_, padded_;
    int sentScale_ = 0;
    std::vector<std::string> redraw_;  // after each register update, by turns (TerminalRedraw)
    size_t redrawTurn_ = 0;
    static constexpr int64_t kSettleNs = 150000000;  // the last redraw, after the updates stop
    int64_t settleAt_ = 0;
    uint8_t sentDac_[768] = {};
    bool hungUp_ = false;
    // The picture at a cell a dot (320 x 120 half blocks at 4:3) with the
    // widest panel beside it (the key list, a margin either side of the
    // picture) and the status line below.
    static constexpr int kMostColumns = kTerminalKeyListColumns - kTerminalColumnsNeeded + 320, kMostRows = 120 + 1;
    static constexpr uint32_t kLabelGrey = 0xC0C0C0;
    int terminalColumns_ = 80, terminalRows_ = 24;  // as the terminal says
    int columns_ = 80, rows_ = 24;                  // what the view uses of it
    TerminalPainter painter_;
    std::vector<TerminalCell> cells_;
    std::string pending_;  // a frame the terminal has not taken all of
    size_t written_ = 0;   // how much of it it has
    bool dirty_ = true;
    TerminalKeyDecoder decoder_;
    TerminalPrefixFilter prefix_;
    bool clockChanged_ = false;
    std::vector<int> signals_;
    std::vector<struct sigaction> previous_;
};

}  // namespace

std::unique_ptr<Screen> OpenTerminal(const TerminalSettings& settings, std::string& error) {
    auto terminal = std::make_unique<TerminalScreen>();
    if (!terminal->Open(settings, error)) return nullptr;
    return terminal;
}

std::unique_ptr<Screen> OpenTerminal(const std::string& colors, std::string& error) {
    TerminalSettings settings;
    settings.colors = colors;
    return OpenTerminal(settings, error);
}

}  // namespace host
