#pragma once

namespace lumora {

class Scene;
class SceneObject;

// The background music that lives across scenes: a root object "Music"
// looping the lobby music. A scene entered again removes its new copy.
void addMusicHolder(Scene& scene);

// The settings panel "SettingsPanel" and its button "SettingsButton" in the
// top bar: sound, music and fullscreen switches, privacy and terms links, support mail
// and the account deletion request. The lobby's effect sources are gathered
// under "Sound" so that the sound switch reaches them all.
void addLobbySettings(Scene& scene, SceneObject& root);

// The no-connection panel "NoConnection" over the lobby, with "Reconnect"
// and "QuitGame".
void addNoConnectionPanel(Scene& scene, SceneObject& root);

}  // namespace lumora
