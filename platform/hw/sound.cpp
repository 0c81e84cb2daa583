#include "platform/hw/sound.h"

#include "platform/clock.h"
#include "platform/shared_library.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace platform::hw {

namespace {

// SDL2_mixer (and through it SDL2), opened when the sound output is: with its
// decoders and audio back ends it would otherwise take megabytes from program
// start on, also where there is no sound.
struct Mixer {
    SharedLibrary library{SDL2_MIXER_SONAME};
    int (*SDL_InitSubSystem)(Uint32);
    void (*SDL_QuitSubSystem)(Uint32);
    const char *(*SDL_GetError)();
    int (*Init)(int);
    void (*Quit)();
    int (*OpenAudio)(int, Uint16, int, int);
    void (*CloseAudio)();
    int (*VolumeMusic)(int);
    Mix_Music *(*LoadMUS)(const char *);
    void (*FreeMusic)(Mix_Music *);
    int (*PlayMusic)(Mix_Music *, int);
    int (*HaltMusic)();
    int (*PlayingMusic)();

    Mixer() {
        library.bind(SDL_InitSubSystem, "SDL_InitSubSystem");
        library.bind(SDL_QuitSubSystem, "SDL_QuitSubSystem");
        library.bind(SDL_GetError, "SDL_GetError");
        library.bind(Init, "Mix_Init");
        library.bind(Quit, "Mix_Quit");
        library.bind(OpenAudio, "Mix_OpenAudio");
        library.bind(CloseAudio, "Mix_CloseAudio");
        library.bind(VolumeMusic, "Mix_VolumeMusic");
        library.bind(LoadMUS, "Mix_LoadMUS");
        library.bind(FreeMusic, "Mix_FreeMusic");
        library.bind(PlayMusic, "Mix_PlayMusic");
        library.bind(HaltMusic, "Mix_HaltMusic");
        library.bind(PlayingMusic, "Mix_PlayingMusic");
    }
};

// Loads the library once and keeps it to the end: an output may still be
// closed while the program exits. A failed load is tried again at the next call.
const Mixer *mixer(std::string &error) {
    try {
        static const Mixer *const loaded = new Mixer;
        return loaded;
    } catch (const SharedLibraryError &e) {
        error = e.what();
        return nullptr;
    }
}

} // namespace

SoundOutput::~SoundOutput() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return;
    const Mixer &mix = *mixer(error_);
    mix.HaltMusic();
    if (current_) mix.FreeMusic(static_cast<Mix_Music *>(current_));
    mix.CloseAudio();
    mix.Quit();
    mix.SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundOutput::open(double volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) return true;
    const Mixer *loaded = mixer(error_);
    if (!loaded) return false;
    const Mixer &mix = *loaded;
    if (mix.SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        error_ = mix.SDL_GetError();
        return false;
    }
    mix.Init(MIX_INIT_MP3); // without MP3 support the files fail to load, reported per file
    if (mix.OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) < 0) {
        error_ = mix.SDL_GetError();
        mix.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (volume < 0) volume = 0;
    if (volume > 1) volume = 1;
    mix.VolumeMusic(static_cast<int>(volume * MIX_MAX_VOLUME + 0.5));
    open_ = true;
    return true;
}

bool SoundOutput::play(const std::string &path) {
    std::uint64_t mine;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_) {
            error_ = "sound output is not open";
            return false;
        }
        const Mixer &mix = *mixer(error_);
        Mix_Music *music = mix.LoadMUS(path.c_str());
        if (!music) {
            error_ = mix.SDL_GetError();
            return false;
        }
        mix.HaltMusic();
        if (current_) mix.FreeMusic(static_cast<Mix_Music *>(current_));
        current_ = music;
        mine = ++generation_;
        if (mix.PlayMusic(music, 1) < 0) {
            error_ = mix.SDL_GetError();
            mix.FreeMusic(music);
            current_ = nullptr;
            return false;
        }
    }
    for (;;) {
        platform::sleep(0.01);
        std::lock_guard<std::mutex> lock(mutex_);
        const Mixer &mix = *mixer(error_);
        if (generation_ != mine) return true; // another sound took the stream
        if (!mix.PlayingMusic()) {
            mix.FreeMusic(static_cast<Mix_Music *>(current_));
            current_ = nullptr;
            return true;
        }
    }
}

std::string SoundOutput::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

} // namespace platform::hw
