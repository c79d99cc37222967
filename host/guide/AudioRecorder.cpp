/*
 * Points the mixer's output at a WAV sink between Start and Finish. The sink pointer also tells
 * whether a recording runs: it is set only once the file is open, and without it Finish succeeds
 * and does nothing.
 */
#include "host/guide/AudioRecorder.h"

#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"

namespace guidehost {

bool AudioRecorder::Start(eng::Engine& engineIn, const std::string& fileIn, std::string& error) {
    file = fileIn;
    auto wav = std::make_shared<eng::WavFileSink>(file, kFormat);
    if (!wav->Open(error)) return false;
    engine = &engineIn;
    sink = std::move(wav);
    engine->System<eng::AudioMixer>().SetOutput(sink, kFormat);
    return true;
}

bool AudioRecorder::Finish(std::string& error) {
    if (!sink) return true;
    // The mixer lets go before the frames are counted and the file is completed; 96000 frames at
    // 48000 a second are logged as 2.000 s.
    engine->System<eng::AudioMixer>().SetOutput(nullptr, kFormat);
    const double seconds = static_cast<double>(sink->FramesWritten()) / kFormat.rate;
    const bool ok = sink->Finish(error);
    sink.reset();
    if (ok) eng::Log::Info("[HOST] wrote {:.3f} s of audio to {}", seconds, file);
    return ok;
}

}  // namespace guidehost
