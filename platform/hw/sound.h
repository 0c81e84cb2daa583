// The pendant's single sound stream (SDL2_mixer music channel). A sound started
// while another plays stops it and takes its place.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace platform::hw {

class SoundOutput {
public:
    SoundOutput() = default;
    ~SoundOutput();
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    // Starts the audio output; volume 0.0 ... 1.0. False (with error()) when
    // no audio device can be opened.
    bool open(double volume);
    bool isOpen() const { return open_; }

    // Plays one file and returns once it has ended, been replaced by another
    // play() or been stopped. False (with error()) when the file cannot be loaded.
    bool play(const std::string &path);
    std::string error() const;

private:
    mutable std::mutex mutex_;
    bool open_ = false;
    void *current_ = nullptr; // Mix_Music of the sound now in the stream
    std::uint64_t generation_ = 0;
    std::string error_;
};

} // namespace platform::hw
