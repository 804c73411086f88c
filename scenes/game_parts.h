#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/effects/particles.h"
#include "engine/math.h"
#include "engine/scene.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

// The small vocabulary the game's own scenes (start-up, lobby, town) are
// written in.
namespace lumora::game {

inline const Color kGold = Color::rgba8(255, 209, 102);
inline const Color kPanel = Color::rgba8(30, 20, 66);
inline const Color kBlue = Color::rgba8(70, 110, 220);
inline const Color kGreen = Color::rgba8(40, 160, 90);
inline const Color kPurple = Color::rgba8(130, 70, 200);
inline const Color kOrange = Color::rgba8(230, 130, 40);

std::shared_ptr<const SoundClip> clip(Scene& scene, const std::string& name);
SoundSource& sound(Scene& scene, SceneObject* parent, const std::string& name,
                   const std::string& clipName);
Button& button(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
               const std::string& text, Color color = kBlue);
// A hidden modal panel: a dimmed full-screen object of that name that
// takes the presses meant for what lies below, with the panel "Panel" on it.
Image& modal(Scene& scene, SceneObject& root, const std::string& name, Vec2 size);
// A picture with no press of its own.
Image& picture(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
               const std::string& sprite);

// Hides its object a while after it is shown: a flash that needs no one to
// put it away.
class HideAfter : public Component {
 public:
  float seconds = 1.5f;
  HideAfter();
  void onShow() override;
  void hide();
};

// Throws a burst from the emitter on its object each time it is shown.
class BurstOnShow : public Component {
 public:
  int count = 30;
  void onShow() override;
};

// A gentle ping-pong of its object's scale while shown, drawing the eye.
class Pulse : public Component {
 public:
  float scale = 1.08f;
  double seconds = 0.6;
  void onShow() override;
};

// A burst of small pictures for BurstOnShow, drawn on the canvas.
ParticleEmitter& burstEmitter(SceneObject& object, const std::string& sprite, float size);

// Shows its target while any of the watched objects is shown (one loading
// bar over several loading screens).
class ShownWithAny : public Component {
 public:
  Ref<SceneObject> target;
  std::vector<Ref<SceneObject>> watched;
  void onLateFrame() override;
};

}  // namespace lumora::game
