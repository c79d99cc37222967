#include "app/scenes/AudioScenePart.h"

#include "app/content/ContentStreamingManager.h"
#include "app/device/AudioManager.h"
#include "app/device/AudioPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"

namespace AppScenes {

void AddAudioPlayer(eng::SceneObject& parent, ContentStreamingManager& streaming) {
    auto& audio = parent.CreateChild("Audio");
    auto& source = audio.Add<eng::AudioSource>();
    auto& player = audio.Add<AudioPlayer>();
    player.source = &source;
    player.contentStreamingManager = &streaming;
    audio.Add<AudioManager>();
}

}  // namespace AppScenes
