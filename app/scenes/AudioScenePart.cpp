/*
 * Builds the two ends separately, the audio source on a root object and the player with the mute
 * switch on a child of `parent`, then links the player to its source and the streaming manager.
 */
#include "app/scenes/AudioScenePart.h"

#include "app/content/ContentStreamingManager.h"
#include "app/device/AudioManager.h"
#include "app/device/AudioPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace AppScenes {

void AddAudioPlayer(eng::SceneBuilder& scene, eng::SceneObject& parent, ContentStreamingManager& streaming) {
    auto& source = scene.Object("Commentary Source").Add<eng::AudioSource>();
    auto& audio = parent.CreateChild("Audio");
    auto& player = audio.Add<AudioPlayer>();
    player.source = &source;
    player.contentStreamingManager = &streaming;
    audio.Add<AudioManager>();
}

}  // namespace AppScenes
