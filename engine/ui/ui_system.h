#pragma once

#include <algorithm>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "engine/ui/interface_pass.h"
#include "engine/ui/ui_rect.h"

namespace lumora {

// One laid-out widget object, in drawing order.
struct UiNode {
  SceneObject* object = nullptr;
  Affine2 toCanvas;  // from the object's local space (pivot at 0, y up)
  Vec2 min, max;     // its rectangle in local space
  float alpha = 1;   // product of the groups above and on it
  bool interactable = true;
  bool blocksPresses = true;
  // Inside a scroll view only what lies within its view shows and takes presses.
  bool clipped = false;
  Vec2 clipMin, clipMax;  // canvas, axis-aligned
};

// Lays out the widgets, routes the pointer and keys to them, and runs the
// immediate-mode interface pass. Needs no window: tests and the headless
// game run it as it is.
class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine& engine) : engine_(engine) {}

  void input() override;
  void draw() override;

  // The layout as of the last input or draw stage (or layout()).
  const std::vector<UiNode>& nodes() const { return nodes_; }
  const UiNode* node(const SceneObject& object) const;
  void layout();
  CanvasView view() const { return CanvasView::fit(engine_.screenSize()); }
  Vec2 pointerCanvas() const { return pointer_; }
  // What covers the top of the canvas (a banner), in canvas units: SafeArea
  // panels keep clear of it.
  void setTopInset(float canvasUnits) { topInset_ = std::max(0.0f, canvasUnits); }
  float topInset() const { return topInset_; }

  // --- routing state ---------------------------------------------------
  // The control under the pointer, the one holding it, the selected one.
  PointerTarget* hovered() const { return hovered_.get(); }
  PointerTarget* pressTarget() const { return pressTarget_.get(); }
  Selectable* selected() const { return selected_.get(); }
  void select(Selectable* s) { selected_ = s; }
  // The control that a press at this canvas point reaches, if any.
  PointerTarget* targetAt(Vec2 canvas) const;
  bool interactableInTree(const SceneObject& object) const;

  // --- for tests and the autoplay bot -----------------------------------
  // The centre of a shown widget object in window pixels.
  std::optional<Vec2> screenCentre(const SceneObject& object);
  // Presses and releases the pointer on the named shown object, for the
  // next frame. False when there is no such object.
  bool tap(std::string_view objectName);

  const InterfacePass* interfacePass() const { return pass_.get(); }

 private:
  struct Inherited {
    float alpha = 1;
    bool interactable = true, blocks = true, clipped = false;
    Vec2 clipMin, clipMax;
  };
  // What the layout asks of a component's class, answered once per class:
  // dynamic casts on every component of every widget, twice a frame, cost
  // more than the rest of the layout.
  struct Kinds {
    bool widget = false;  // a rectangle, a UI graphic or a pointer target
    bool rect = false, group = false, safeArea = false, scroll = false;
  };
  const Kinds& kindsOf(const Component& c);
  void visit(SceneObject& object, const Affine2& frame, Vec2 pmin, Vec2 pmax, Inherited in);
  void route();

  Engine& engine_;
  std::vector<UiNode> nodes_;
  std::unordered_map<const SceneObject*, std::size_t> index_;
  // By the address of the class's type_info: one address is one class (a
  // class with two type_infos merely takes two entries).
  std::unordered_map<const std::type_info*, Kinds> kinds_;
  Vec2 pointer_;
  float topInset_ = 0;
  Vec2 pressStartScreen_;
  Vec2 lastDragPoint_;
  Ref<PointerTarget> hovered_, pressTarget_, dragTarget_;
  Ref<Selectable> selected_;
  bool dragging_ = false;
  std::unique_ptr<InterfacePass> pass_;
};

}  // namespace lumora
