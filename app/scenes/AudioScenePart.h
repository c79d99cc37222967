#pragma once
// The AR scene's audio: the object that plays the commentaries (an audio source with its player)
// and the mute switch, made below `parent` so that the scene's dependency filler registers them
// for the modules and pages that find them through the registry.

class ContentStreamingManager;

namespace eng {
class SceneObject;
}

namespace AppScenes {

void AddAudioPlayer(eng::SceneObject& parent, ContentStreamingManager& streaming);

}  // namespace AppScenes
