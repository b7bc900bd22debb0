#include "host/window/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/files/files.h"
#include "host/files/utf8.h"
#include "host/record/png_writer.h"
#include "host/record/snapshot.h"
#include "host/screen/area_mean.h"
#include "host/screen/colour_table_view.h"
#include "host/screen/font.h"
#include "host/screen/keymap.h"
#include "host/screen/watch_state.h"
#include "host/window/window_bell.h"
#include "host/window/window_fullscreen.h"
#include "host/window/window_keys.h"
#include "host/window/window_notice.h"
#include "host/window/window_scaler.h"
#include "host/window/window_watch.h"

namespace host {

int LargestScale(int width, int height) {
    int n = std::min(width / 320, height / 240);
    return n < 1 ? 1 : n;
}

namespace {

// SDL's desktop drivers for the display servers that the environment
// names, in the order to try them ("x11,wayland"); empty when it names none.
std::string DesktopDrivers() {
    std::string drivers;
    const char* x11 = getenv("DISPLAY");
    if (x11 && *x11) drivers = "x11";
    // A relative socket name is looked for in XDG_RUNTIME_DIR.
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (wayland && *wayland && (wayland[0] == '/' || (runtime && *runtime)))
        drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

// " at DISPLAY ':1'", for the messages.
std::string Where() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    std::string where;
    if (x11 && *x11) where += std::string(" at DISPLAY '") + x11 + "'";
    if (wayland && *wayland) where += std::string(where.empty() ? " at" : " or") + " WAYLAND_DISPLAY '" + wayland + "'";
    return where;
}

// Xlib calls this when the connection to the X server is gone, then ends
// the process itself: it must not return, and nothing may draw again.
int OnXConnectionLost(Display*) { DisplayLost(); }

// Our handler for a lost connection in place of Xlib's, which prints its own
// message and exits at once, leaving the files of the run unwritten. SDL
// loads Xlib itself: it is looked up in the copy SDL loaded.
void WatchForLostConnection() {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return;
    using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(OnXConnectionLost);
    dlclose(xlib);
}

// Whether a window manager runs (it names itself on the root window): without
// one, nobody moves a window that goes full screen.
bool WindowManagerRunning(Display* display) {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return true;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
    using RootWindow = Window (*)(Display*);
    using Free = int (*)(void*);
    auto intern = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
    auto get = reinterpret_cast<GetProperty>(dlsym(xlib, "XGetWindowProperty"));
    auto root = reinterpret_cast<RootWindow>(dlsym(xlib, "XDefaultRootWindow"));
    auto release = reinterpret_cast<Free>(dlsym(xlib, "XFree"));
    bool running = true;
    if (intern && get && root && release) {
        Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        running = get(display, root(display), check, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                      &data) == Success &&
                  count > 0;
        if (data) release(data);
    }
    dlclose(xlib);
    return running;
}

class WindowScreen : public Screen {
public:
    ~WindowScreen() override {
        bell_.Close();
        if (converted_) SDL_FreeSurface(converted_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool Open(const WindowSettings& settings, bool desktopOnly, std::string& error) {
        // SDL's other drivers (offscreen, dummy, kmsdrm) show nothing on a
        // desktop; they are used only when SDL_VIDEODRIVER names them.
        bool driverChosen = getenv("SDL_VIDEODRIVER") && *getenv("SDL_VIDEODRIVER");
        if (!driverChosen) {
            // Only the display servers the environment names are tried: SDL
            // would try the others too, and their libraries print their own
            // complaints (Wayland's about XDG_RUNTIME_DIR) before our line.
            std::string drivers = DesktopDrivers();
            if (drivers.empty()) {
                error = getenv("WAYLAND_DISPLAY") && *getenv("WAYLAND_DISPLAY")
                            ? "no display server is reachable (WAYLAND_DISPLAY names a socket in XDG_RUNTIME_DIR, "
                              "which is not set)"
                            : "no display server is reachable (DISPLAY and WAYLAND_DISPLAY are not set)";
                return false;
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        }
        // Our own handlers end the run on SIGINT and SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = "no display server is reachable" + Where() + " (" + SDL_GetError() + ")";
            return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        bool desktop = driver && (strcmp(driver, "x11") == 0 || strcmp(driver, "wayland") == 0);
        if (!desktop && (desktopOnly || !driverChosen)) {
            error = std::string("no display server is reachable (SDL found only its '") + (driver ? driver : "?") +
                    "' driver)";
            return false;
        }
        // The window's surface is our own scaler's, drawn into the display
        // server's own image (X11's), not a GPU renderer's texture, which
        // costs far more under a software GL. Wayland has no such image: its
        // surface can only be a renderer's texture, or there is none and
        // nothing is ever shown.
        if (!driver || strcmp(driver, "wayland") != 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        pictureAspect_ = settings.pictureAspect;
        int scale = settings.scale;
        SDL_Rect usable;
        bool bounds = SDL_GetDisplayUsableBounds(0, &usable) == 0;
        if (scale <= 0) {
            scale = bounds ? LargestScale(usable.w, usable.h) : 2;
        } else if (bounds && (320 * scale > usable.w || 240 * scale > usable.h)) {
            // A window larger than the screen would open partly off it.
            int fits = LargestScale(usable.w, usable.h);
            std::cerr << "palwave: --scale=" << scale << " (" << 320 * scale << " x " << 240 * scale
                      << ") does not fit the screen (" << usable.w << " x " << usable.h << "); using --scale=" << fits
                      << std::endl;
            scale = fits;
        }
        // Full screen once the window is there and it is known whether a
        // window manager will place it.
        Uint32 flags = SDL_WINDOW_RESIZABLE;
        window_ = SDL_CreateWindow("Palette_Wave", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                   240 * scale, flags);
        if (!window_) {
            error = std::string("SDL could not create the window (") + SDL_GetError() + ")";
            return false;
        }
        if (!SDL_GetWindowSurface(window_)) {
            error = std::string("SDL gives the window no surface to draw on (") + SDL_GetError() + ")";
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 320, 240);
        SDL_StartTextInput();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
            displayFd_ = ConnectionNumber(info.info.x11.display);
            WatchForLostConnection();
            fullScreen_.SetWindowManager(WindowManagerRunning(info.info.x11.display));
        }
        if (settings.fullscreen) ToggleFullscreen();
        return true;
    }

    void Wait(int64_t deadline, bool wakeOnInput) override {
        for (;;) {
            bool typed = false;
            SDL_Event event;
            while (SDL_PollEvent(&event)) Handle(event, typed);
            if (StopJustAsked() || (typed && wakeOnInput) || ClockJustChanged()) return;
            int64_t now = HostNow();
            if (notice_.Expire(now)) Draw(true);
            if (now >= deadline) return;
            // The notice goes at its time even while the screen stands still.
            const int64_t wake = notice_.WakeBy(deadline);
            if (displayFd_ >= 0) {
                // Events drained: one sleep on the display connection, to the
                // deadline to the nanosecond or to the next event.
                struct pollfd p = {displayFd_, POLLIN, 0};
                int64_t ns = wake - now;
                struct timespec timeout = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
                if (ppoll(&p, 1, &timeout, nullptr) < 0) return;  // a signal: let the machine look at it
                continue;
            }
            // No deadline (a paused clock, a wait for a key): a second at a
            // time, which SDL's int of milliseconds can hold.
            int64_t ms = std::min<int64_t>((wake - now) / 1000000, 1000);
            if (ms >= 2) {
                // SDL's wait sleeps on the display connection; a millisecond
                // short, so the last part is a precise sleep.
                if (SDL_WaitEventTimeout(&event, static_cast<int>(ms - 1))) Handle(event, typed);
                if (StopJustAsked() || (typed && wakeOnInput) || ClockJustChanged()) return;
            } else {
                SleepUntil(wake);
                if (wake >= deadline) return;
            }
        }
    }

    void Present(const pc::Machine& machine, uint32_t frame) override {
        if (!RenderScreen(machine, frame, picture_)) return;
        pictureIsText_ = machine.InTextMode();
        // Text screens narrower than 720 are drawn from the adapter's 8-dot
        // cells, never by dropping every ninth column.
        if (pictureIsText_) RenderTextScreen(machine, frame, eightDots_, 8);
        memcpy(pictureRegs_, machine.PaletteRegs(), sizeof pictureRegs_);
        shown_ = true;
        Draw(false);
    }

    void Bell() override { bell_.Ring(); }

private:
    void Draw(bool clear) {
        if (!shown_) return;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        SDL_Surface* target = surface;
        if (surface->format->BytesPerPixel != 4) {
            // An unusual display depth: draw in 32 bits, let SDL convert.
            if (!converted_ || converted_->w != surface->w || converted_->h != surface->h) {
                if (converted_) SDL_FreeSurface(converted_);
                converted_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
                if (!converted_) return;
                clear = true;
            }
            target = converted_;
        }
        // The launcher's own drawing, beside the picture: with any of it
        // on, the whole surface goes to the display each time.
        bool table = watch_ && watch_->TableShown();
        bool keyHelp = watch_ && watch_->KeyHelpShown();
        bool paused = watch_ && watch_->StatusNow().paused;
        const bool notice = notice_.Shown();
        bool overlay = table || keyHelp || paused || notice;
        WatchLayout layout = WindowLayout(target->w, target->h, watch_);
        ViewRect view = layout.picture;
        // The text screen at 720 and more in its 9-dot cells, below in its
        // 8-dot ones (640 x 400), below 640 that shrunk by area.
        const bool eightDots = pictureIsText_ && view.w < 720;
        const IndexedPicture& shown = eightDots ? eightDots_ : picture_;
        const bool shrunk = pictureIsText_ && (view.w < shown.width || view.h < shown.height);
        if (eightDots != lastEightDots_ || shrunk != lastShrunk_) {
            lastEightDots_ = eightDots;
            lastShrunk_ = shrunk;
            clear = true;
        }
        if (clear || target->w != lastWidth_ || target->h != lastHeight_ || surface != lastSurface_ ||
            table != lastTable_ || keyHelp != lastKeyHelp_ || paused != lastPaused_ || notice != lastNotice_) {
            lastNotice_ = notice;
            lastTable_ = table;
            lastKeyHelp_ = keyHelp;
            lastPaused_ = paused;
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
            lastWidth_ = target->w;
            lastHeight_ = target->h;
            lastSurface_ = surface;
            scaler_.Forget();
            clear = true;
        }
        int pointed = table ? SwatchAt(layout, mouseX_, mouseY_) : -1;
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) {
            uint8_t r = picture_.palette[i * 3], g = picture_.palette[i * 3 + 1], b = picture_.palette[i * 3 + 2];
            // The pixels of the swatch pointed at, in the opposite colour.
            int entry = pictureIsText_ ? (pictureRegs_[i & 0x0F] & 0x3F) : i;
            if (pointed >= 0 && entry == pointed) r = 255 - r, g = 255 - g, b = 255 - b;
            colours[i] = SDL_MapRGB(target->format, r, g, b);
        }
        // A frame that tore: the rows below each change in their own colours.
        laterColours_.resize(256 * picture_.laterRows.size());
        for (size_t k = 0; k < picture_.laterRows.size(); ++k) {
            const uint8_t* p = picture_.laterRows[k].palette;
            for (int i = 0; i < 256; ++i)
                laterColours_[256 * k + i] = SDL_MapRGB(target->format, p[i * 3], p[i * 3 + 1], p[i * 3 + 2]);
        }
        if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
        if (shrunk) {
            ShrinkText(shown, target, view);
            clear = true;
        } else {
            scaler_.Scale(shown, colours, static_cast<uint32_t*>(target->pixels), target->pitch / 4, view, drawn_,
                          laterColours_.empty() ? nullptr : laterColours_.data());
        }
        WindowOverlayShown placed;
        if (overlay) {
            placed = DrawWindowOverlay(target, layout, watch_, notice_.Text(), machine_, picture_, mouseX_, mouseY_,
                                       pointed);
            clear = true;
        }
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        // Nothing is drawn over the picture: with no room beside it the
        // title says the clock is paused, and F12's notice.
        SetTitle(WindowTitle(paused && !placed.paused, placed.notice ? std::string() : notice_.Text()));
        if (target != surface) {
            SDL_BlitSurface(target, nullptr, surface, nullptr);
            clear = true;
        }
        if (clear) {
            SDL_UpdateWindowSurface(window_);
        } else if (!drawn_.empty()) {
            // Only the rows that changed go to the display server.
            rects_.clear();
            for (const ViewRect& band : drawn_) rects_.push_back({band.x, band.y, band.w, band.h});
            SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
        }
    }

    // A text screen in a view smaller than its 8-dot cells: each pixel the
    // mean of the dots it covers (on the 8-bit values), so thin strokes stay.
    void ShrinkText(const IndexedPicture& text, SDL_Surface* target, const ViewRect& view) {
        uint32_t rgb[256];
        for (int i = 0; i < 256; ++i)
            rgb[i] = static_cast<uint32_t>(text.palette[i * 3]) << 16 |
                     static_cast<uint32_t>(text.palette[i * 3 + 1]) << 8 | text.palette[i * 3 + 2];
        shrinkSource_.resize(text.pixels.size());
        for (size_t i = 0; i < text.pixels.size(); ++i) shrinkSource_[i] = rgb[text.pixels[i]];
        AreaMean(shrinkSource_.data(), text.width, text.height, view.w, view.h, shrunk_);
        for (int y = 0; y < view.h; ++y) {
            uint32_t* row =
                static_cast<uint32_t*>(target->pixels) + static_cast<size_t>(view.y + y) * (target->pitch / 4) + view.x;
            for (int x = 0; x < view.w; ++x) {
                uint32_t c = shrunk_[static_cast<size_t>(y) * view.w + x];
                row[x] = SDL_MapRGB(target->format, c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
            }
        }
        drawn_.clear();
    }

    void Type(const PcKeystroke& key, bool& typed) {
        if (machine_) machine_->TypeKey(key.character, key.scan);
        if (watch_ && watch_->KeyTyped(key.character)) {
            clockChanged_ = true;
            Draw(false);
        }
        typed = true;
    }

    void Handle(const SDL_Event& event, bool& typed) {
        switch (event.type) {
            case SDL_QUIT: Stop(); break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    Stop();
                } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                           event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    Draw(true);
                }
                break;
            case SDL_KEYDOWN: Key(event.key.keysym, event.key.repeat != 0, typed); break;
            case SDL_TEXTINPUT: Text(event.text.text, typed); break;
            case SDL_MOUSEMOTION:
                mouseX_ = event.motion.x;
                mouseY_ = event.motion.y;
                if (watch_ && watch_->TableShown()) Draw(false);
                break;
            default: break;
        }
    }

    // Once, so that the machine sees the stop; the waits of the program's
    // own way out (restoring the video state) are then waited out as usual.
    bool StopJustAsked() {
        bool asked = stopping_;
        stopping_ = false;
        return asked;
    }

    void Stop() {
        stopping_ = true;
        if (machine_) machine_->RequestStop(pc::RunStopped::Interrupted);
    }

    void Key(const SDL_Keysym& key, bool repeat, bool& typed) {
        const WindowKeyMeaning meaning = MeaningOf(key);
        switch (meaning.kind) {
            case WindowKeyMeaning::Kind::FullScreen:
                if (!repeat) ToggleFullscreen();
                break;
            case WindowKeyMeaning::Kind::Watch:
                if ((!repeat || meaning.repeats) && watch_ && watch_->Apply(meaning.action)) {
                    clockChanged_ = true;
                    Draw(false);
                }
                break;
            case WindowKeyMeaning::Kind::SaveScreen:
                if (!repeat) SaveSnapshot();
                break;
            case WindowKeyMeaning::Kind::Type: Type(meaning.stroke, typed); break;
            case WindowKeyMeaning::Kind::Nothing: break;
        }
    }

    void Text(const char* utf8, bool& typed) {
        std::vector<uint32_t> characters;
        DecodeUtf8(utf8, characters);
        for (uint32_t c : characters) {
            int pc = PcCharacterFor(c);
            if (pc > 0) Type(KeystrokeForCharacter(static_cast<uint8_t>(pc)), typed);
        }
    }

    void SetTitle(const std::string& title) {
        if (title == title_) return;
        title_ = title;
        SDL_SetWindowTitle(window_, title.c_str());
    }

    void ToggleFullscreen() {
        if (fullScreen_.Toggle(window_)) Draw(true);
    }

    void SaveSnapshot() {
        std::string png, error, path;
        if (!shown_) return;
        if (!EncodePicturePng(AtAspect(picture_, pictureAspect_), png, error) ||
            !SaveNumberedPicture(PicturesFolder(), png, path, error)) {
            std::cerr << "palwave: F12: " << error << std::endl;
            return;
        }
        std::cerr << "palwave: saved the screen as " << path << std::endl;
        // Two seconds of a notice beside the picture or in the title: the
        // saved picture and the machine never see it.
        notice_.Show("saved " + path, HostNow() + 2000000000LL);
        Draw(true);
    }

    Aspect pictureAspect_ = Aspect::FourThree;
    // The status line, the colour table, the key list: beside the picture
    // on the window's surface only.
    bool ClockJustChanged() {
        bool changed = clockChanged_;
        clockChanged_ = false;
        return changed;
    }

    SDL_Window* window_ = nullptr;
    int displayFd_ = -1;  // the X server connection, to sleep on
    WindowFullScreen fullScreen_;
    SDL_Surface* converted_ = nullptr;
    WindowBell bell_;
    IndexedPicture picture_;    // the screen as the PC shows it (F12 saves it)
    IndexedPicture eightDots_;  // a text screen in 8-dot cells
    bool lastEightDots_ = false, lastShrunk_ = false;
    std::vector<uint32_t> shrinkSource_, shrunk_;
    std::vector<uint32_t> laterColours_;  // 256 per palette of picture_.laterRows
    bool shown_ = false;
    bool stopping_ = false;
    int lastWidth_ = -1, lastHeight_ = -1;
    SDL_Surface* lastSurface_ = nullptr;
    bool lastTable_ = false, lastKeyHelp_ = false, lastPaused_ = false, lastNotice_ = false;
    WindowNotice notice_;
    std::string title_ = "Palette_Wave";  // as SDL_CreateWindow names it
    bool clockChanged_ = false;
    bool pictureIsText_ = false;
    uint8_t pictureRegs_[17] = {};
    int mouseX_ = -1, mouseY_ = -1;
    ChangedRowScaler scaler_;
    std::vector<ViewRect> drawn_;
    std::vector<SDL_Rect> rects_;
};

}  // namespace

std::unique_ptr<Screen> OpenWindow(const WindowSettings& settings, bool desktopOnly, std::string& error) {
    auto window = std::make_unique<WindowScreen>();
    if (!window->Open(settings, desktopOnly, error)) return nullptr;
    return window;
}

}  // namespace host
