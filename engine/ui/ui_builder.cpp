/*
 * Builds ready-made UI objects in a scene, each helper extending a simpler one: panel and label
 * add a graphic to what rect creates, and button adds a label and a Button to a panel. The
 * returned references point to components or objects on the new scene object, so a caller can
 * adjust them further.
 */
#include "engine/ui/ui_builder.h"

namespace lumora::ui {

SceneObject& rect(Scene& scene, SceneObject* parent, std::string name, Vec2 pos, Vec2 size) {
  SceneObject& o = scene.createObject(std::move(name), parent);
  o.addComponent<UiRect>().size = size;
  o.transform().setLocalPosition({pos.x, pos.y, 0});
  return o;
}

SceneObject& fill(Scene& scene, SceneObject* parent, std::string name) {
  SceneObject& o = scene.createObject(std::move(name), parent);
  o.addComponent<UiRect>().stretch();
  return o;
}

Image& panel(Scene& scene, SceneObject* parent, std::string name, Vec2 pos, Vec2 size, Color color,
             std::string sprite) {
  Image& img = rect(scene, parent, std::move(name), pos, size).addComponent<Image>();
  img.color = color;
  img.sprite = std::move(sprite);
  return img;
}

TextLabel& label(Scene& scene, SceneObject* parent, std::string name, Vec2 pos, Vec2 size,
                 std::string text, float fontSize, Color color) {
  TextLabel& l = rect(scene, parent, std::move(name), pos, size).addComponent<TextLabel>();
  l.text = std::move(text);
  l.fontSize = fontSize;
  l.color = color;
  return l;
}

Button& button(Scene& scene, SceneObject* parent, std::string name, Vec2 pos, Vec2 size,
               std::string text, Color background, std::string sprite) {
  Image& bg = panel(scene, parent, std::move(name), pos, size, background, std::move(sprite));
  SceneObject& o = bg.object();
  TextLabel& l = scene.createObject("Label", &o).addComponent<TextLabel>();
  l.object().addComponent<UiRect>().stretch();
  l.text = std::move(text);
  // The text scales with the button: a height of 60 gives a font size of 27.
  l.fontSize = size.y * 0.45f;
  // The label covers the whole button, so it is kept from being a raycast target in front of the
  // background.
  l.raycastTarget = false;
  Button& b = o.addComponent<Button>();
  // Makes the control states tint the background; Selectable::onCreate looks up a graphic only
  // when none is set.
  b.targetGraphic = &bg;
  return b;
}

}  // namespace lumora::ui
