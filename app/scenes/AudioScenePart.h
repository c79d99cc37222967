#pragma once
// The AR scene's audio: the player of the commentaries and the mute switch, made below `parent` so
// that the scene's dependency filler registers them for the modules and pages that find them
// through the registry. The player's audio source is a root object of its own: the registry keeps
// one component per type, and the start scene's bell has registered an audio source already.

class ContentStreamingManager;

namespace eng {
class SceneBuilder;
class SceneObject;
}

namespace AppScenes {

void AddAudioPlayer(eng::SceneBuilder& scene, eng::SceneObject& parent, ContentStreamingManager& streaming);

}  // namespace AppScenes
