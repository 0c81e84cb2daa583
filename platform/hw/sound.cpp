#include "platform/hw/sound.h"

#include "platform/clock.h"

#include <SDL.h>
#include <SDL_mixer.h>

namespace platform::hw {

SoundOutput::~SoundOutput() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return;
    Mix_HaltMusic();
    if (current_) Mix_FreeMusic(static_cast<Mix_Music *>(current_));
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundOutput::open(double volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        error_ = SDL_GetError();
        return false;
    }
    Mix_Init(MIX_INIT_MP3); // without MP3 support the files fail to load, reported per file
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) < 0) {
        error_ = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (volume < 0) volume = 0;
    if (volume > 1) volume = 1;
    Mix_VolumeMusic(static_cast<int>(volume * MIX_MAX_VOLUME + 0.5));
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
        Mix_Music *music = Mix_LoadMUS(path.c_str());
        if (!music) {
            error_ = Mix_GetError();
            return false;
        }
        Mix_HaltMusic();
        if (current_) Mix_FreeMusic(static_cast<Mix_Music *>(current_));
        current_ = music;
        mine = ++generation_;
        if (Mix_PlayMusic(music, 1) < 0) {
            error_ = Mix_GetError();
            Mix_FreeMusic(music);
            current_ = nullptr;
            return false;
        }
    }
    for (;;) {
        platform::sleep(0.01);
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation_ != mine) return true; // another sound took the stream
        if (!Mix_PlayingMusic()) {
            Mix_FreeMusic(static_cast<Mix_Music *>(current_));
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
