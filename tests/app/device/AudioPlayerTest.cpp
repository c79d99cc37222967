// The commentary player and the mute switch against real recordings in a real bundle: a catalog
// on disk, bundles read in place from the content cache, clips of every format decoded on load.

#include "app/device/AudioPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/GuideApp.h"
#include "app/content/ContentStreamingManager.h"
#include "app/content/FlexibleContentDelivery.h"
#include "app/device/AudioManager.h"
#include "app/foundation/DI.h"
#include "app/scenes/AppScenes.h"
#include "engine/content/BundleWriter.h"
#include "engine/content/ContentSystem.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/l10n/LocalizationSystem.h"
#include "engine/l10n/MemoryTableSource.h"
#include "engine/media/AudioEncoder.h"
#include "engine/native/DiskSpace.h"
#include "engine/native/NativeServices.h"
#include "host/common/ScratchDir.h"
#include "tests/support/AudioClips.h"
#include "tests/support/EngineFixture.h"

namespace {

// Polish is here because the player has no suffix for it. English is the startup locale, but each
// test that loads a recording selects its own.
const char* const kSettings = R"({"format": 1,
    "locales": [{"code": "cs", "name": "Czech"}, {"code": "en", "name": "English"}, {"code": "pl", "name": "Polish"}],
    "startupLocale": "en", "stringTables": [], "assetTables": [{"collection": "Audio", "file": "audio"}]})";
// Connects the entry a caller passes with the first part of the content key: "audio_clockmaker"
// stands for "Clockmaker", and the player adds a suffix such as " CZ". "Unrecorded" has an entry
// here but no recording in the catalog, so its failure comes from the download and not from this
// lookup.
const char* const kAudioTable = R"({"format": 1, "collection": "Audio", "entries": [
    {"key": "audio_clockmaker", "keyName": "Clockmaker"},
    {"key": "audio_market_day", "keyName": "Market Day"},
    {"key": "audio_night_watchman", "keyName": "Night Watchman"},
    {"key": "audio_tiny", "keyName": "Tiny"},
    {"key": "audio_unrecorded", "keyName": "Unrecorded"}]})";

// Uses EXPECT because an ASSERT cannot leave a function that returns a value. If encoding fails,
// the test is already marked as failed and the empty text lets it go on.
std::string Encode(const eng::AudioClip& clip, eng::AudioFileFormat format) {
    std::string error;
    auto bytes = eng::AudioEncoder::Encode(clip, format, {}, error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or("");
}

eng::LocalizedAssetReference Entry(const std::string& key) { return {"Audio", key}; }

// Each test gets a bundle and a catalog on disk, loaded through the real content system, and a
// scene with the player, its source and the mute switch. The tests pick a locale, assign an entry
// and then follow the player frame by frame.
class AudioPlayerTest : public test::EngineFixture {
protected:
    // The order matters: the storage path, the disk, the content types and the bundle have to be
    // in place before the catalog is loaded, and the catalog before the scene, whose player asks
    // for recordings.
    void SetUp() override {
        engine->GetPlatform().persistentDataPath = scratch.path().string();
        engine->GetPrefs().Open(scratch.path() / "prefs.json");
        // A fixed amount of free space, so that the result does not depend on the disk of the
        // machine running the test.
        engine->System<eng::NativeServices>().SetDisk(std::make_unique<eng::FixedDiskSpace>(1000000000));
        guide::RegisterContentTypes();
        PublishBundle();
        auto tables = std::make_shared<eng::MemoryTableSource>();
        tables->Set("localization.json", kSettings);
        tables->Set("audio.json", kAudioTable);
        ASSERT_TRUE(eng::LocalizationSystem::Get().Configure(tables));

        auto& content = engine->System<eng::ContentSystem>();
        bool ready = false;
        // The catalog is requested only once initialisation has completed. `ready` is set even
        // when loading fails, so a failure is reported by its own message and not by a timeout.
        content.InitializeAsync().OnCompleted([&](const auto&) {
            content.LoadCatalogAsync("file://" + (scratch.path() / "catalog.json").string())
                .OnCompleted([&](const auto& op) {
                    EXPECT_TRUE(op.Succeeded()) << op.Error();
                    ready = true;
                });
        });
        ASSERT_TRUE(RunUntil([&] { return ready; }));
        engine->Scenes().Define("Main", [this](eng::SceneBuilder& s) {
            auto& root = s.Object("Audio");
            DI::AddToRegistry(root.Add<FlexibleContentDelivery>());
            auto& streaming = root.Add<ContentStreamingManager>();
            source = &root.Add<eng::AudioSource>();
            player = &root.Add<AudioPlayer>();
            player->source = source;
            player->contentStreamingManager = &streaming;
            manager = &root.Add<AudioManager>();
        });
        engine->Scenes().LoadScene("Main");
        Step();
        // Counts the reports of a finished clip. The tests compare the running total, so the value
        // carries on from one check to the next.
        player->OnClipFinished = [this] { ++finished; };
    }

    // "Clockmaker" in Czech (Ogg) and English (MP3); "Market Day" only in English (FLAC, 60 s);
    // "Night Watchman" in English (WAV) and a Czech entry that does not decode; "Tiny" of 5 ms.
    void PublishBundle() {
        // The tones differ in frequency, so a test can tell from the decoded sound which recording
        // it got. The Czech watchman is 3000 letters "x": the bundle delivers it without trouble,
        // but decoding fails.
        const std::pair<const char*, std::string> entries[] = {
            {"audio/clockmaker_cz.ogg", Encode(test::Tone(600, 22050, 1, 2.0), eng::AudioFileFormat::OggVorbis)},
            {"audio/clockmaker_en.mp3", Encode(test::Tone(300, 22050, 1, 2.0), eng::AudioFileFormat::Mp3)},
            {"audio/market_en.flac", Encode(test::Tone(200, 8000, 1, 60.0), eng::AudioFileFormat::Flac)},
            {"audio/watchman_cz.ogg", std::string(3000, 'x')},
            {"audio/watchman_en.wav", Encode(test::Tone(400, 16000, 2, 1.0), eng::AudioFileFormat::Wav)},
            {"audio/tiny_en.wav", Encode(test::Tone(1000, 8000, 1, 0.005), eng::AudioFileFormat::Wav)},
        };
        // The keys the player asks for: name, space and suffix. "Market Day CZ" is left out, so
        // that key is missing altogether, whereas "Night Watchman CZ" exists but is broken.
        const std::pair<const char*, const char*> keys[] = {
            {"Clockmaker CZ", "audio/clockmaker_cz.ogg"},   {"Clockmaker ENG", "audio/clockmaker_en.mp3"},
            {"Market Day ENG", "audio/market_en.flac"},     {"Night Watchman CZ", "audio/watchman_cz.ogg"},
            {"Night Watchman ENG", "audio/watchman_en.wav"}, {"Tiny ENG", "audio/tiny_en.wav"},
        };
        eng::BundleWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Begin(scratch.path() / "audio.bundle", error)) << error;
        for (const auto& [name, bytes] : entries) ASSERT_TRUE(writer.AddBytes(name, bytes, error)) << error;
        ASSERT_TRUE(writer.Finish(error)) << error;
        std::string assets;
        for (const auto& [key, entry] : keys) {
            assets += std::string(assets.empty() ? "" : ",") + R"({"key":")" + key +
                      R"(","type":"AudioClip","bundle":"audio.bundle","entry":")" + entry + R"("})";
        }
        // Written after Finish(), because only then are the final size and the hash of the bundle
        // known, and the catalog has to state both.
        scratch.Write("catalog.json", R"({"format":1,"bundles":[{"name":"audio.bundle","size":)" +
                                          std::to_string(writer.Size()) + R"(,"sha256":")" + writer.Sha256Hex() +
                                          R"(","loadPath":"file://)" + scratch.path().string() + R"("}],"assets":[)" +
                                          assets + "]}");
    }

    // The engine saves its preferences into the scratch folder when it ends: before the folder goes.
    void TearDown() override { engine.reset(); }

    // Steps the engine with a pause of 1 ms per frame, which gives loading work outside the frame
    // real time to finish. The limit counts frames, so 3000 of them last at least about 3 s.
    template <class Pred>
    bool RunUntil(Pred done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asks once more, so a condition met by the very last step still counts.
        return done();
    }

    // Waits for the localization to finish before changing the locale, then checks that the change
    // took effect. A failing ASSERT leaves only this helper; the calling test goes on.
    void SelectLocale(const char* code) {
        auto& l10n = eng::LocalizationSystem::Get();
        ASSERT_TRUE(RunUntil([&] { return l10n.IsDone(); }));
        l10n.SetSelectedLocale(l10n.GetLocale(code));
        ASSERT_EQ(l10n.SelectedLocale()->code, code);
    }

    // Assigns `entry` and waits for the recording; false when none came.
    bool Assign(const std::string& entry, bool expectRecording = true) {
        // Success is judged by the completion callback alone. With `expectRecording` false, the
        // error line in the log also ends the wait, as a failed download never completes. By
        // default that line is no reason to stop, because the English recording may still follow.
        int completed = 0;
        player->AssignClip(Entry(entry), [&] { ++completed; });
        RunUntil([&] { return completed > 0 || (!expectRecording && log->ContainsSubstring("Error while downloading")); });
        // A few extra frames, so that a second completion for the same clip would be seen.
        Step(3);
        EXPECT_LE(completed, 1) << "one recording, one completion";
        return completed == 1;
    }

    hostcommon::ScratchDir scratch{"audio-player-test"};
    eng::AudioSource* source = nullptr;
    AudioPlayer* player = nullptr;
    AudioManager* manager = nullptr;
    int finished = 0;
};

// The codes are compared exactly: "CS" in capitals is not Czech and gets the English suffix, as do
// Polish and an empty code.
TEST(AudioPlayerSuffix, EveryLocaleHasItsSuffixAndTheRestAreEnglish) {
    const std::pair<const char*, const char*> cases[] = {
        {"en", "ENG"}, {"es", "ESP"}, {"cs", "CZ"}, {"it", "IT"}, {"ru", "RU"},
        {"fr", "FR"},  {"de", "DE"},  {"pl", "ENG"}, {"", "ENG"}, {"CS", "ENG"},
    };
    for (const auto& [code, suffix] : cases) EXPECT_EQ(AudioPlayer::SuffixFor(code), suffix) << code;
}

TEST_F(AudioPlayerTest, TheCzechRecordingLoadsRewoundAndNotStarted) {
    SelectLocale("cs");
    // A different clip is already playing, so the checks below prove that assigning a new one
    // stops the source and rewinds it.
    source->clip = std::make_shared<eng::AudioClip>(test::Tone(100, 8000, 1, 3.0));
    source->Play();
    ASSERT_TRUE(Assign("audio_clockmaker"));
    ASSERT_TRUE(player->Clip());
    EXPECT_EQ(player->Clip()->name, "Clockmaker CZ");
    // The catalog's name alone would not prove which sound was decoded. The Czech tone is 600 Hz
    // and the English one 300 Hz, so a margin of 3 Hz for the lossy format cannot confuse them.
    EXPECT_NEAR(test::ToneFrequency(*player->Clip(), 0), 600, 3) << "the Czech one, decoded from Ogg";
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->t(), 0);
    EXPECT_FALSE(log->ContainsSubstring("English"));
    player->DebugClip();
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Debug Clockmaker CZ"));
}

TEST_F(AudioPlayerTest, AMissingOrBrokenCzechRecordingFallsBackToEnglish) {
    SelectLocale("cs");
    // Two ways to have no Czech recording: the first key is not in the catalog, the second leads
    // to data that does not decode. Both have to end in the English clip with the same log lines.
    for (const auto& [entry, english] : {std::pair{"audio_market_day", "Market Day ENG"},
                                         std::pair{"audio_night_watchman", "Night Watchman ENG"}}) {
        SCOPED_TRACE(entry);
        log->Clear();
        ASSERT_TRUE(Assign(entry));
        ASSERT_TRUE(player->Clip());
        EXPECT_EQ(player->Clip()->name, english);
        // Drops the three letters of "ENG" and adds "CZ": "Market Day ENG" becomes "Market Day
        // CZ", the key that was tried first.
        const std::string key = std::string(english).substr(0, std::string(english).size() - 3) + "CZ";
        EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Failed to download audio clip " + key));
        EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Trying to play English version"));
        EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Playing English version"));
    }
}

TEST_F(AudioPlayerTest, ALocaleWithoutItsOwnSuffixPlaysEnglish) {
    SelectLocale("pl");
    ASSERT_TRUE(Assign("audio_clockmaker"));
    EXPECT_EQ(player->Clip()->name, "Clockmaker ENG");
    EXPECT_NEAR(test::ToneFrequency(*player->Clip(), 0), 300, 3) << "decoded from MP3";
    // English is the first choice for this locale and not a fallback, so no failed download is
    // logged on the way.
    EXPECT_FALSE(log->ContainsSubstring("Failed to download"));
}

TEST_F(AudioPlayerTest, AMissingEnglishRecordingCompletesNothing) {
    SelectLocale("en");
    int completed = 0;
    // This entry is not in the table, so it is refused with an error before any download. The next
    // call shows that the player can still be used afterwards.
    player->AssignClip(Entry("audio_unknown"), [&] { ++completed; });
    player->AssignClip(Entry("audio_market_day"), [&] { ++completed; });
    ASSERT_TRUE(RunUntil([&] { return completed > 0; }));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error,
                              "[AudioPlayer] The audio clip Audio / audio_unknown has no entry in the localization tables"));
    // An English key has nothing to fall back to.
    source->clip.reset();
    log->Clear();
    EXPECT_FALSE(Assign("audio_unrecorded", false));
    EXPECT_FALSE(player->Clip());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Failed to download audio clip Unrecorded ENG"));
    EXPECT_FALSE(log->ContainsSubstring("Trying to play English version"));

    // In Czech the English one is tried, and its failure runs nothing.
    SelectLocale("cs");
    EXPECT_FALSE(Assign("audio_unrecorded", false));
    ASSERT_TRUE(RunUntil([&] { return log->ContainsSubstring("Unrecorded ENG ("); }));
    // Leaves time for a late completion or log line, which the checks below would then catch.
    Step(5);
    EXPECT_TRUE(log->Contains(eng::LogLevel::Error, "Failed to download audio clip Unrecorded CZ"));
    EXPECT_TRUE(log->Contains(eng::LogLevel::Info, "Trying to play English version"));
    EXPECT_FALSE(log->ContainsSubstring("Playing English version"));
    EXPECT_FALSE(player->Clip());
}

TEST_F(AudioPlayerTest, SeeksClampAndStopShortOfTheEnd) {
    SelectLocale("en");
    ASSERT_TRUE(Assign("audio_market_day"));
    ASSERT_NEAR(player->Clip()->Length(), 60.0, 1e-9);
    // The fraction is first limited to 0 to 1 and the time then kept 0.01 s short of the end: 7.0
    // becomes 1.0, so 60 s becomes 59.99 s, and -0.5 becomes 0. Without that gap a seek to the far
    // right would land on the end itself.
    const std::pair<float, double> cases[] = {{1.0f, 59.99}, {-0.5f, 0.0}, {0.5f, 30.0}, {7.0f, 59.99}, {0.0f, 0.0}};
    for (const auto& [fraction, seconds] : cases) {
        player->SetTime(fraction);
        EXPECT_NEAR(player->PlaybackTime(), seconds, 1e-4) << fraction;
    }
    player->SetTime(0.5f);
    player->Play();
    RunFor(1.0);
    EXPECT_TRUE(player->isPlaying());
    // Half of 60 s is 30 s, and one second of playing makes 31 s, so t() is about 0.517.
    EXPECT_NEAR(player->t(), 31.0 / 60, 1e-3) << "a seek while stopped plays on from there";
}

TEST_F(AudioPlayerTest, TheEndIsReportedOncePerClipAndPauseThereStartsOver) {
    SelectLocale("en");
    ASSERT_TRUE(Assign("audio_night_watchman"));
    player->Play();
    // The recording lasts 1 s, so 1.2 s carries it past the end, and the further 0.5 s below would
    // reveal a repeated report.
    RunFor(1.2);
    EXPECT_EQ(finished, 1);
    EXPECT_FLOAT_EQ(player->t(), 1.0f) << "the position holds at the end";
    RunFor(0.5);
    EXPECT_EQ(finished, 1) << "once";

    // Starts at 0.9 s, so 0.3 s of playing crosses the end again.
    player->SetTime(0.9f);
    player->Play();
    RunFor(0.3);
    EXPECT_EQ(finished, 2) << "a seek re-arms it";

    player->Pause();  // at the very end: stops, so Play starts over
    EXPECT_EQ(source->PlaybackTime(), 0);
    player->Play();
    // Play began at 0, so half a second is half of the 1 s clip. Had it gone on from the end, the
    // position would be near 1.
    RunFor(0.5);
    EXPECT_NEAR(player->t(), 0.5, 0.02);
    player->Pause();
    RunFor(0.5);
    EXPECT_NEAR(player->t(), 0.5, 0.02) << "paused mid-way holds";
    EXPECT_FALSE(player->isPlaying());
    player->Play();
    // Goes on from about 0.5 s and crosses the end after another half second, which makes the
    // third report.
    RunFor(0.7);
    EXPECT_EQ(finished, 3) << "Play re-arms it";
}

TEST_F(AudioPlayerTest, ATinyClipSeeksToItsStartAndStillFinishes) {
    SelectLocale("en");
    ASSERT_TRUE(Assign("audio_tiny"));
    EXPECT_TRUE(log->ContainsSubstring("only 0.0050 s long, shorter than 0.01 s"));
    // The clip is 0.005 s long, so stopping 0.01 s before its end would give -0.005 s. The
    // position has to be limited to 0 after the gap is subtracted.
    player->SetTime(1.0f);
    EXPECT_EQ(source->PlaybackTime(), 0) << "not before its start";
    player->Play();
    Step(2);
    EXPECT_EQ(finished, 1);
}

// With no clip assigned, the calls have to do nothing and the end must not be reported, not even
// after Play.
TEST_F(AudioPlayerTest, WithoutAClipEverythingIsQuiet) {
    EXPECT_EQ(player->t(), 0);
    EXPECT_FALSE(player->isPlaying());
    player->SetTime(0.5f);
    player->Pause();
    player->Play();
    Step(3);
    EXPECT_EQ(finished, 0);
    // An empty clip has length 0, so the position cannot be worked out as time divided by length;
    // the player has to answer 0.
    source->clip = std::make_shared<eng::AudioClip>();
    EXPECT_EQ(player->t(), 0) << "a clip of length 0";
}

TEST_F(AudioPlayerTest, MutingSetsTheMasterVolumeAndRaisesEveryTime) {
    int muted = 0, enabled = 0;
    manager->OnAudioMuted = [&] { ++muted; };
    manager->OnAudioEnabled = [&] { ++enabled; };
    // Reads the volume from the engine's native services at each call, so it shows what the
    // manager really set and not what it remembers.
    auto volume = [] { return eng::NativeServices::Get().MasterVolume(); };
    EXPECT_FALSE(manager->IsMuted());
    manager->MuteAudio();
    // Muting again while muted raises the event again, hence 2. UnMuteAudio below behaves the same
    // way and is called when the sound is already on.
    manager->MuteAudio();
    EXPECT_TRUE(manager->IsMuted());
    EXPECT_EQ(muted, 2);
    EXPECT_EQ(volume(), 0);
    manager->ToggleAudio();
    EXPECT_FALSE(manager->IsMuted());
    EXPECT_EQ(volume(), 1);
    EXPECT_EQ(enabled, 1);
    manager->UnMuteAudio();
    EXPECT_FALSE(manager->IsMuted());
    EXPECT_EQ(enabled, 2);
    // Toggling while the sound is on mutes it and raises the same event as MuteAudio, which brings
    // the count to 3.
    manager->ToggleAudio();
    EXPECT_TRUE(manager->IsMuted());
    EXPECT_EQ(muted, 3);
}

// Separate from the fixture above because it only looks at how the scene is wired; no bundle or
// catalog is set up.
class AudioSceneTest : public test::EngineFixture {};

TEST_F(AudioSceneTest, TheArSceneBringsThePlayerAndTheMuteSwitchToTheRegistry) {
    // Uses the app's own builder, so this fails if the player or the mute switch is no longer part
    // of the real scene.
    engine->Scenes().Define("Main", AppScenes::BuildMainScene);
    engine->Scenes().LoadScene("Main");
    Step();
    auto* player = DI::TryGet<AudioPlayer>();
    ASSERT_TRUE(player);
    EXPECT_TRUE(DI::TryGet<AudioManager>());
    EXPECT_TRUE(player->source.Get());
    // The player has to point at the very streaming manager that the registry hands out, and not
    // at a second one.
    EXPECT_EQ(player->contentStreamingManager.Get(), DI::TryGet<ContentStreamingManager>());
}

}  // namespace
