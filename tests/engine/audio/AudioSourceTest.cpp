/*
 * Drives one audio source through engine time with no output set and checks its playhead: stopping
 * at the clip's end, holding while paused, wrapping in a loop and falling silent when its object
 * is deactivated.
 */
#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace {

class AudioSourceTest : public test::EngineFixture {
protected:
    void SetUp() override {
        engine->Scenes().Define("S", [this](eng::SceneBuilder& s) { source = &s.Object("Bell").Add<eng::AudioSource>(); });
        engine->Scenes().LoadScene("S");
        clip = std::make_shared<eng::AudioClip>();
        clip->frequency = 1000;
        clip->channels = 2;
        clip->samples.assign(2 * 1500, 0);  // 1.5 s
    }
    eng::AudioSource* source = nullptr;
    std::shared_ptr<eng::AudioClip> clip;
};

TEST_F(AudioSourceTest, APlayheadRunsToTheClipsEndOrLoops) {
    EXPECT_DOUBLE_EQ(clip->Length(), 1.5);
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(log->Contains(eng::LogLevel::Warning, "[AUDIO] Bell: no clip to play"));

    source->clip = clip;
    source->Play();
    RunFor(1);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->PlaybackTime(), 1.0, 0.02);
    source->Pause();
    RunFor(1);
    EXPECT_NEAR(source->PlaybackTime(), 1.0, 0.02);
    source->UnPause();
    // 1.0 s played plus 0.6 s passes the end at 1.5 s.
    RunFor(0.6);
    EXPECT_FALSE(source->IsPlaying());

    source->loop = true;
    source->Play();
    RunFor(2);
    EXPECT_TRUE(source->IsPlaying());
    // 2 s in a loop of 1.5 s leaves 0.5 s.
    EXPECT_NEAR(source->PlaybackTime(), 0.5, 0.05);
    // Neither the call without a clip nor UnPause counts as a play.
    EXPECT_EQ(source->PlayCount(), 2);
    source->GetSceneObject().SetActive(false);
    EXPECT_FALSE(source->IsPlaying());
}

}  // namespace
