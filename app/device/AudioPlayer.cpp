/*
 * Fetches a localized recording through the content streaming manager, puts it into the audio
 * source and reports when playback reaches the end. AssignClip numbers each request and asks for
 * the selected language, then for English if that fails; TakeClip installs the loaded asset, and
 * the caller's callback decides what happens next. Play, Pause and SetTime act on the source,
 * while Update polls the position. They share clipFinished, which is set with the notification and
 * cleared by a new clip, Play or a seek.
 */
#include "app/device/AudioPlayer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/content/ContentStreamingManager.h"
#include "engine/content/BundleAsset.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/math/Mathf.h"

namespace {

constexpr const char* kEnglishSuffix = "ENG";
// How far before the end a seek to the end lands, so that the end is still heard being reached.
constexpr double kEndMargin = 0.01;

// A reference from content data as a log line may show it: control bytes escaped, cut at 120.
std::string Printable(const std::string& text) {
    std::string out;
    // The cut counts bytes before escaping, so the output can be longer than 120. Reading them as
    // unsigned keeps bytes from 0x80 up out of the control range and the index into kHex within 0
    // to 15; a line feed (0x0a) becomes \x0a.
    for (unsigned char c : text.substr(0, 120)) {
        if (c < 0x20 || c == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return text.size() > 120 ? out + "..." : out;
}

}  // namespace

void AudioPlayer::VisitFields(eng::FieldVisitor& v) {
    v.Field(source, "source");
    v.Field(contentStreamingManager, "contentStreamingManager");
    eng::Behaviour::VisitFields(v);
}

std::string AudioPlayer::SuffixFor(const std::string& localeCode) {
    static constexpr std::array<std::pair<const char*, const char*>, 7> kSuffixes = {{
        {"en", "ENG"}, {"es", "ESP"}, {"cs", "CZ"}, {"it", "IT"}, {"ru", "RU"}, {"fr", "FR"}, {"de", "DE"},
    }};
    // The whole code must match: "cs" gives "CZ", while "cs-CZ" or an empty code falls through to
    // "ENG".
    for (const auto& [code, suffix] : kSuffixes)
        if (localeCode == code) return suffix;
    return kEnglishSuffix;
}

void AudioPlayer::AssignClip(const eng::LocalizedAssetReference& clip, std::function<void()> onComplete) {
    if (source) source->Stop();
    // A later assignment wins: a recording of an earlier one that arrives late is dropped.
    const int assignment = ++assignments;
    const auto name = clip.KeyName();
    // This return and the next leave the source stopped with its previous clip and never run
    // onComplete. The counter has already risen, so an older download still under way is dropped
    // all the same.
    if (!name) {
        eng::Log::Error("[AudioPlayer] The audio clip {} / {} has no entry in the localization tables",
                        Printable(clip.TableReference), Printable(clip.TableEntryReference));
        return;
    }
    if (!contentStreamingManager) {
        eng::Log::Error("[AudioPlayer] No content streaming manager to download {}", Printable(*name));
        return;
    }
    const auto* locale = eng::LocalizationSystem::Get().SelectedLocale();
    // Without a selected locale the code is empty, which selects English. A key name "intro" with
    // "cs" selected gives the key "intro CZ".
    const std::string suffix = SuffixFor(locale ? locale->code : std::string());
    const std::string key = *name + " " + suffix;
    eng::Ref<AudioPlayer> self(this);
    // The order matters: the player must still exist and the assignment must be the newest before
    // TakeClip touches the source. If a second AssignClip raises the counter from 1 to 2, a
    // recording that arrives for 1 is refused here.
    auto take = [self, assignment](const eng::LoadedAsset& loaded) {
        auto* player = self.Get();
        return player && player->IsCurrentAssignment(assignment) && player->TakeClip(loaded);
    };
    std::function<void()> onFail;
    // The English recording is the fallback; when it is the one that failed there is nothing to
    // fall back to.
    if (suffix != kEnglishSuffix) {
        // The fallback reuses take with the original assignment number, so the English recording
        // is refused too if a newer assignment has been made meanwhile. It has no failure handler
        // of its own, so the chain ends after this second attempt.
        onFail = [self, take, key, english = *name + " " + kEnglishSuffix, onComplete] {
            eng::Log::Error("Failed to download audio clip " + Printable(key));
            eng::Log::Info("Trying to play English version");
            auto* player = self.Get();
            if (!player || !player->contentStreamingManager) return;
            player->contentStreamingManager->HandleDownload(
                english, "AudioClip",
                [take, onComplete](const eng::LoadedAsset& loaded) {
                    if (!take(loaded)) return;
                    eng::Log::Info("Playing English version");
                    if (onComplete) onComplete();
                },
                nullptr, nullptr);
        };
    } else {
        onFail = [key] { eng::Log::Error("Failed to download audio clip " + Printable(key)); };
    }
    contentStreamingManager->HandleDownload(
        key, "AudioClip",
        [take, onComplete](const eng::LoadedAsset& loaded) {
            if (take(loaded) && onComplete) onComplete();
        },
        std::move(onFail), nullptr);
}

bool AudioPlayer::TakeClip(const eng::LoadedAsset& loaded) {
    // A missing asset and an asset of another type both end as null and share the error below.
    const auto* clip = loaded.asset ? loaded.asset->As<eng::AudioClip>() : nullptr;
    if (!clip) {
        eng::Log::Error("[AudioPlayer] {} is no audio clip", Printable(loaded.key));
        return false;
    }
    if (!source) {
        eng::Log::Error("[AudioPlayer] No audio source to play {}", Printable(loaded.key));
        return false;
    }
    source->Stop();
    // The source shares the loaded asset: the samples stay where the content system keeps them.
    // Sources never change the samples of their clip.
    source->clip = std::shared_ptr<eng::AudioClip>(loaded.asset, const_cast<eng::AudioClip*>(clip));
    // Re-arms the notification, which would otherwise stay off for the new clip if the previous
    // one had finished.
    clipFinished = false;
    source->SetPlaybackTime(0);
    return true;
}

void AudioPlayer::Play() {
    clipFinished = false;
    if (source) source->Play();
}

void AudioPlayer::Pause() {
    if (!source) return;
    const auto* clip = Clip();
    if (clip && source->PlaybackTime() >= clip->Length())
        source->Stop();
    else
        source->Pause();
}

void AudioPlayer::SetTime(float fraction) {
    clipFinished = false;
    const auto* clip = Clip();
    if (!clip) return;
    // Must come before the clamp, which would pass NaN through unchanged. An infinite fraction
    // also seeks to the start, not to the end.
    if (!std::isfinite(fraction)) fraction = 0;
    const double length = clip->Length();
    // In a 20 s clip, 0.5 seeks to 10 s; 1.5 is clamped to 20 s, which the next step moves back to
    // 19.99 s.
    double seconds = std::clamp(static_cast<double>(fraction), 0.0, 1.0) * length;
    // A clip shorter than the margin seeks to its start rather than before it.
    if (seconds >= length) seconds = std::max(0.0, length - kEndMargin);
    source->SetPlaybackTime(seconds);
}

float AudioPlayer::t() const {
    const auto* clip = Clip();
    // A clip can only come from an existing source, so source needs no check of its own below; the
    // length test prevents a division by zero.
    if (!clip || clip->Length() <= 0) return 0;
    return static_cast<float>(source->PlaybackTime() / clip->Length());
}

double AudioPlayer::PlaybackTime() const { return Clip() ? source->PlaybackTime() : 0; }

bool AudioPlayer::isPlaying() const { return source && source->IsPlaying(); }

const eng::AudioClip* AudioPlayer::Clip() const { return source ? source->clip.get() : nullptr; }

void AudioPlayer::DebugClip() const {
    const auto* clip = Clip();
    eng::Log::Info("Debug " + (clip ? Printable(clip->name) : std::string()));
}

void AudioPlayer::Update() {
    if (!Clip() || clipFinished) return;
    if (eng::Mathf::Approximately(t(), 1.0f)) {
        // Set before the callback runs, so a callback that seeks or calls Play clears it again and
        // the next end is reported too. Without the flag, each update at the end would notify once
        // more.
        clipFinished = true;
        if (OnClipFinished) OnClipFinished();
    }
}
