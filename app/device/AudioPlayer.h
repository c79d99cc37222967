#pragma once
// Plays the audio commentaries: fetches the recording of a localized clip for the selected
// language (falling back to English), and offers play, pause, seek and a finished notification to
// the audio page and the modules that start commentaries.
//
// A recording's content key is the clip's key name, a space and the language suffix of the
// selected locale ("en" ENG, "es" ESP, "cs" CZ, "it" IT, "ru" RU, "fr" FR, "de" DE, any other ENG).

#include <functional>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/l10n/LocalizedAssetReference.h"

class ContentStreamingManager;

class AudioPlayer : public eng::Behaviour {
public:
    eng::Ref<eng::AudioSource> source;
    eng::Ref<::ContentStreamingManager> contentStreamingManager;
    // Raised once when playback reaches the end of the clip; a seek or Play re-arms it.
    std::function<void()> OnClipFinished;

    void VisitFields(eng::FieldVisitor& v) override;

    // The language suffix of a locale code.
    static std::string SuffixFor(const std::string& localeCode);

    // Stops what plays and fetches the recording of `clip`; `onComplete` runs once a recording is
    // loaded and rewound (not started).
    void AssignClip(const eng::LocalizedAssetReference& clip, std::function<void()> onComplete);
    void Play();
    // Stops at the very end (so a later Play starts over), else pauses.
    void Pause();
    // Seeks to the fraction `t` (clamped to 0..1); at or past the end, to the length minus 0.01 s.
    void SetTime(float t);
    // The position as a fraction of the clip; 0 without a clip or for a clip of length 0.
    float t() const;
    // The position in seconds; 0 without a clip.
    double PlaybackTime() const;
    bool isPlaying() const;
    // The clip in the source, or null.
    const eng::AudioClip* Clip() const;
    void DebugClip() const;

protected:
    void Update() override;

private:
    // Puts a downloaded recording into the source, rewound; false (logged) when it is no clip.
    bool TakeClip(const eng::LoadedAsset& loaded);
    bool IsCurrentAssignment(int value) const { return assignments == value; }

    bool clipFinished = false;
    int assignments = 0;  // AssignClip calls so far
};
