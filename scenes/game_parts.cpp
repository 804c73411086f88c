/*
 * Makes ready-set UI pieces, sounds and particle emitters for the scenes, and drives small effects
 * tied to an object being shown. The makers attach what they create to the given parent or object
 * and return a reference for the caller to adjust. The effect components start their work in
 * onShow, so a new showing starts it again, while ShownWithAny compares visibility on each late
 * frame.
 */
#include "scenes/game_parts.h"

#include "engine/effects/tween.h"
#include "engine/engine.h"
#include "engine/ui/ui_builder.h"

namespace lumora::game {

std::shared_ptr<const SoundClip> clip(Scene& scene, const std::string& name) {
  return scene.engine().resources().load<const SoundClip>("sounds/" + name);
}

SoundSource& sound(Scene& scene, SceneObject* parent, const std::string& name,
                   const std::string& clipName) {
  SoundSource& s = scene.createObject(name, parent).addComponent<SoundSource>();
  s.clip = clip(scene, clipName);
  return s;
}

Button& button(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
               const std::string& text, Color color) {
  Button& b = ui::button(scene, parent, name, pos, size, text, color, "sprites/button.svg");
  // The text size follows the button's height: 80 units high gives 33.6. A button without a
  // "Label" child, or whose label has no TextLabel, is returned as it is.
  if (SceneObject* label = b.object().findChild("Label"))
    if (auto* l = label->getComponent<TextLabel>()) {
      l->fontSize = size.y * 0.42f;
      l->bold = true;
    }
  return b;
}

Image& modal(Scene& scene, SceneObject& root, const std::string& name, Vec2 size) {
  SceneObject& cover = ui::fill(scene, &root, name);
  cover.addComponent<Image>().color = Color::rgba8(0, 0, 0, 160);
  cover.setShown(false);
  // The caller gets the inner panel, so opening the modal means showing the panel's parent.
  return ui::panel(scene, &cover, "Panel", {0, 0}, size, kPanel, "sprites/kit/panel.svg");
}

Image& picture(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
               const std::string& sprite) {
  Image& image = ui::panel(scene, parent, name, pos, size, Color::white(), sprite);
  image.raycastTarget = false;
  return image;
}

HideAfter::HideAfter() {
  expose("hide", &HideAfter::hide);
}

void HideAfter::onShow() {
  // Drops a call left from an earlier showing: shown at 0 s, put away and shown again at 1 s, the
  // object hides at 2.5 s, not 1.5 s.
  cancelCall("hide");
  callLater("hide", seconds);
}

void HideAfter::hide() {
  object().setShown(false);
}

void BurstOnShow::onShow() {
  if (auto* emitter = object().getComponent<ParticleEmitter>()) emitter->burst(count);
}

void Pulse::onShow() {
  TweenSpec pulse;
  pulse.property = TweenProperty::Scale;
  pulse.from = Vec3{1, 1, 1};
  pulse.to = {scale, scale, 1};
  pulse.seconds = seconds;
  pulse.ease = Ease::QuadInOut;
  pulse.loop = TweenLoop::PingPong;
  Tweens::of(object()).start(pulse);
}

ParticleEmitter& burstEmitter(SceneObject& object, const std::string& sprite, float size) {
  auto& emitter = object.addComponent<ParticleEmitter>();
  emitter.sprite = sprite;
  emitter.size = size;
  emitter.speedMin = 250;
  emitter.speedMax = 650;
  emitter.gravity = {0, -900};
  emitter.lifetime = 1.1f;
  emitter.spinMax = 200;
  emitter.startScale = 1.1f;
  emitter.endScale = 0.5f;
  return emitter;
}

void ShownWithAny::onLateFrame() {
  if (!target) return;
  bool any = false;
  // Empty references count as not shown, so an empty list hides the target.
  for (const auto& o : watched) any = any || (o && o->shownInHierarchy());
  if (target->shownSelf() != any) target->setShown(any);
}

}  // namespace lumora::game
