#include "host/window/window_keys.h"

#include <SDL2/SDL.h>

namespace host {

WindowKeyMeaning MeaningOf(const SDL_Keysym& key) {
    WindowKeyMeaning meaning;
    bool alt = (key.mod & KMOD_ALT) != 0, ctrl = (key.mod & KMOD_CTRL) != 0;
    bool shift = (key.mod & KMOD_SHIFT) != 0;
    if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && alt) {
        meaning.kind = WindowKeyMeaning::Kind::FullScreen;
        return meaning;
    }
    // Keys the PC keyboard never gives a program are the launcher's.
    static const struct {
        SDL_Keycode sym;
        LauncherKey key;
    } launcher[] = {{SDLK_PAUSE, LauncherKey::Pause},
                    {SDLK_SCROLLLOCK, LauncherKey::ScrollLock},
                    {SDLK_PRINTSCREEN, LauncherKey::PrintScreen},
                    {SDLK_APPLICATION, LauncherKey::Menu},
                    {SDLK_MENU, LauncherKey::Menu},
                    {SDLK_F11, LauncherKey::F11},
                    {SDLK_F12, LauncherKey::F12}};
    for (const auto& l : launcher) {
        if (l.sym != key.sym) continue;
        WatchAction action = WindowKeyAction(l.key, shift, ctrl);
        if (action != WatchAction::NoAction) {
            meaning.kind = WindowKeyMeaning::Kind::Watch;
            meaning.action = action;
            meaning.repeats = action == WatchAction::FrameStep || action == WatchAction::AnimationStep ||
                              action == WatchAction::Slower || action == WatchAction::Faster;
        } else {
            meaning.kind =
                l.key == LauncherKey::F11 ? WindowKeyMeaning::Kind::FullScreen : WindowKeyMeaning::Kind::SaveScreen;
        }
        return meaning;
    }
    // clang-format off
    static const struct {
        SDL_Keycode sym;
        NamedKey key;
    } named[] = {
        {SDLK_ESCAPE, NamedKey::Escape}, {SDLK_RETURN, NamedKey::Enter},    {SDLK_KP_ENTER, NamedKey::Enter},
        {SDLK_BACKSPACE, NamedKey::Backspace}, {SDLK_TAB, NamedKey::Tab},   {SDLK_F1, NamedKey::F1},
        {SDLK_F2, NamedKey::F2},         {SDLK_F3, NamedKey::F3},           {SDLK_F4, NamedKey::F4},
        {SDLK_F5, NamedKey::F5},         {SDLK_F6, NamedKey::F6},           {SDLK_F7, NamedKey::F7},
        {SDLK_F8, NamedKey::F8},         {SDLK_F9, NamedKey::F9},           {SDLK_F10, NamedKey::F10},
        {SDLK_UP, NamedKey::Up},         {SDLK_DOWN, NamedKey::Down},       {SDLK_LEFT, NamedKey::Left},
        {SDLK_RIGHT, NamedKey::Right},   {SDLK_HOME, NamedKey::Home},       {SDLK_END, NamedKey::End},
        {SDLK_PAGEUP, NamedKey::PageUp}, {SDLK_PAGEDOWN, NamedKey::PageDown}, {SDLK_INSERT, NamedKey::Insert},
        {SDLK_DELETE, NamedKey::Delete},
    };
    // clang-format on
    for (const auto& n : named)
        if (n.sym == key.sym) {
            meaning.kind = WindowKeyMeaning::Kind::Type;
            meaning.stroke = KeystrokeFor(n.key);
            return meaning;
        }
    // Control and a letter types a control character, and no text event.
    if (ctrl && !alt && key.sym >= SDLK_a && key.sym <= SDLK_z) {
        meaning.kind = WindowKeyMeaning::Kind::Type;
        meaning.stroke = KeystrokeForControlLetter(static_cast<char>(key.sym));
    }
    return meaning;
}

}  // namespace host
