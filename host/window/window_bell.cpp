#include "host/window/window_bell.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "machine/host_clock.h"

namespace host {

namespace {

constexpr int kBellRate = 22050;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool SoundDeviceLikely() {
    if (getenv("SDL_AUDIODRIVER") || getenv("PULSE_SERVER")) return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && (Exists(std::string(runtime) + "/pulse/native") || Exists(std::string(runtime) + "/pipewire-0")))
        return true;
    bool card = false;
    if (DIR* dir = opendir("/dev/snd")) {
        while (dirent* entry = readdir(dir))
            if (strncmp(entry->d_name, "pcmC", 4) == 0) card = true;
        closedir(dir);
    }
    return card;
}

}  // namespace

void WindowBell::Ring() {
    if (failed_) return;
    if (!audio_) {
        // Without a sound server or card the sound libraries only print
        // complaints: the bell stays silent without asking them.
        if (!SoundDeviceLikely() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failed_ = true;
            return;
        }
        SDL_AudioSpec want = {}, have = {};
        want.freq = kBellRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!audio_) {
            failed_ = true;  // no sound card: the bell stays silent
            return;
        }
        SDL_PauseAudioDevice(audio_, 0);
    }
    // A tenth of a second of 800 Hz, square like the PC speaker's, quiet.
    std::vector<int16_t> tone(kBellRate / 10);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = ((i * 800 * 2 / kBellRate) % 2) ? 3000 : -3000;
    if (SDL_GetQueuedAudioSize(audio_) < sizeof(int16_t) * tone.size())
        SDL_QueueAudio(audio_, tone.data(), static_cast<Uint32>(sizeof(int16_t) * tone.size()));
}

void WindowBell::Close() {
    if (!audio_) return;
    // A bell rung just before the end (the adapter check's message) is
    // still heard: the wait is what is queued of its tenth of a second,
    // never more. The tone plays in real time, so this is the steady clock.
    const Uint32 queued = SDL_GetQueuedAudioSize(audio_);
    const int64_t until = pc::SteadyNow() + (static_cast<int64_t>(queued) * 1000 / (2 * kBellRate) + 10) * 1000000;
    while (SDL_GetQueuedAudioSize(audio_) > 0 && pc::SteadyNow() < until) SDL_Delay(5);
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

}  // namespace host
