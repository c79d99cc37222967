#pragma once
// `--audio-out`: what the app plays during the run, mixed at the master volume, into a WAV file
// of 16-bit PCM at 48 kHz stereo. Silence where nothing plays, so the file lasts as long as the
// run's virtual time. The samples stream into "<file>.part", renamed to the file when the run ends.

#include <memory>
#include <string>

#include "engine/audio/WavFileSink.h"
#include "engine/core/Engine.h"

namespace guidehost {

class AudioRecorder {
public:
    static constexpr eng::AudioFormat kFormat{48000, 2};

    // False with `error` when the file cannot be written.
    bool Start(eng::Engine& engine, const std::string& file, std::string& error);
    // Mixes what is still due and completes the file; false with `error` when that fails.
    bool Finish(std::string& error);

private:
    eng::Engine* engine = nullptr;
    std::shared_ptr<eng::WavFileSink> sink;
    std::string file;
};

}  // namespace guidehost
