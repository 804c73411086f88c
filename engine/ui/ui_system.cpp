/*
 * Turns the object trees of the active and persistent scenes into a flat list of rectangles, then
 * uses that list to send the pointer to controls. Each input stage lays out first and routes
 * second, so hits are tested against current positions; the draw stage lays out again before it
 * runs the interface pass. The list runs from bottom to top, parents before their children, and
 * hit tests walk it backwards. Press, drag and selection state persists between frames, while
 * nodes last only until the next layout.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>

namespace lumora {

namespace {

// Beyond this many window pixels a held pointer becomes a drag, and the
// press it began is off.
constexpr float kDragThreshold = 10;

bool live(const Component& c) {
  return c.isCreated() && c.isActiveAndEnabled();
}

// One catching component is enough: a graphic with raycastTarget off still catches presses if a
// live PointerTarget sits on the same object.
bool catchesPresses(const SceneObject& object) {
  for (const auto& c : object.components()) {
    if (!live(*c)) continue;
    if (auto* g = dynamic_cast<const UiGraphic*>(c.get()); g && g->raycastTarget) return true;
    if (dynamic_cast<const PointerTarget*>(c.get())) return true;
  }
  return false;
}

// Takes the first live component, not merely the first, so a disabled control is passed over and
// callers walking up the parents go on to the next object.
template <class T>
T* liveComponent(const SceneObject& object) {
  for (T* t : object.getComponents<T>())
    if (live(*t)) return t;
  return nullptr;
}

}  // namespace

UiSystem* PointerTarget::ui() const {
  return engine().system<UiSystem>();
}

void UiSystem::layout() {
  nodes_.clear();
  index_.clear();
  // The persistent scene comes second, which puts its nodes after, and so above, those of the
  // active scene.
  for (Scene* scene : {&engine_.activeScene(), &engine_.persistentScene()})
    for (const auto& root : scene->roots())
      if (root->shownInHierarchy() && !root->isDestroyed())
        visit(*root, Affine2{}, {0, 0}, kCanvasSize, Inherited{});
}

// typeid gives the object's dynamic class, and the answers depend on the class alone, so the casts
// run only when a class is first met. Enabled flags differ per component and must be checked by
// the caller.
const UiSystem::Kinds& UiSystem::kindsOf(const Component& c) {
  auto [it, added] = kinds_.try_emplace(&typeid(c));
  if (added) {
    Kinds& k = it->second;
    k.rect = dynamic_cast<const UiRect*>(&c) != nullptr;
    k.widget =
        k.rect || dynamic_cast<const UiGraphic*>(&c) || dynamic_cast<const PointerTarget*>(&c);
    k.group = dynamic_cast<const GroupAlpha*>(&c) != nullptr;
    k.safeArea = dynamic_cast<const SafeArea*>(&c) != nullptr;
    k.scroll = dynamic_cast<const ScrollView*>(&c) != nullptr;
  }
  return it->second;
}

// pmin and pmax are the parent's rectangle in the space that frame maps to the canvas. The
// inherited state is passed by value, so what a group or scroll view changes reaches its subtree
// but not its siblings.
void UiSystem::visit(SceneObject& object, const Affine2& frame, Vec2 pmin, Vec2 pmax,
                     Inherited in) {
  if (!object.shownInHierarchy() || object.isDestroyed()) return;
  // The first component of each kind, as getComponent would find it.
  bool widget = false;
  UiRect* rect = nullptr;
  GroupAlpha* group = nullptr;
  SafeArea* safe = nullptr;
  ScrollView* scroll = nullptr;
  for (const auto& c : object.components()) {
    const Kinds& k = kindsOf(*c);
    widget = widget || k.widget;
    if (k.rect && !rect) rect = static_cast<UiRect*>(c.get());
    if (k.group && !group) group = static_cast<GroupAlpha*>(c.get());
    if (k.safeArea && !safe) safe = static_cast<SafeArea*>(c.get());
    if (k.scroll && !scroll) scroll = static_cast<ScrollView*>(c.get());
  }
  Affine2 childFrame = frame;
  Vec2 cmin = pmin, cmax = pmax;
  if (group && group->enabled()) {
    in.alpha *= clamp01(group->alpha);
    in.interactable = in.interactable && group->interactable;
    in.blocks = in.blocks && group->blocksPresses;
  }
  // An object without a widget component gets no node: its children are laid out in the rectangle
  // and frame of its parent, and its own transform plays no part.
  if (widget) {
    static const UiRect kDefault;
    const UiRect& r = rect ? *rect : kDefault;
    Vec2 span = pmax - pmin;
    // The anchors pick a part of the parent's rectangle and size is added to it. With a parent
    // from -50 to 50, anchors 0 and 1, size -20 and pivot 0.5, the width is 100 - 20 = 80, the
    // reference point 0 and the local rectangle -40 to 40.
    Vec2 amin{pmin.x + span.x * r.anchorMin.x, pmin.y + span.y * r.anchorMin.y};
    Vec2 amax{pmin.x + span.x * r.anchorMax.x, pmin.y + span.y * r.anchorMax.y};
    Vec2 size = (amax - amin) + r.size;
    Vec2 ref{amin.x + (amax.x - amin.x) * r.pivot.x, amin.y + (amax.y - amin.y) * r.pivot.y};
    const Transform& t = object.transform();
    Vec2 pos = ref + t.localPosition().xy();
    // Most widgets are upright: no sines and cosines for them.
    const Vec3 e = t.localRotation();
    const Mat3 rot = e.x == 0 && e.y == 0 && e.z == 0 ? Mat3{} : Mat3::fromEulerDegrees(e);
    Vec3 s = t.localScale();
    Affine2 local{
        rot.m[0][0] * s.x, rot.m[0][1] * s.y, rot.m[1][0] * s.x, rot.m[1][1] * s.y, pos.x, pos.y};
    childFrame = frame * local;
    cmin = {-size.x * r.pivot.x, -size.y * r.pivot.y};
    cmax = {size.x * (1 - r.pivot.x), size.y * (1 - r.pivot.y)};
    if (rect) rect->computedSize_ = size;
    index_[&object] = nodes_.size();
    // Added before the safe area and scroll view are applied, so those affect the children and not
    // this node.
    nodes_.push_back({&object, childFrame, cmin, cmax, in.alpha, in.interactable, in.blocks,
                      in.clipped, in.clipMin, in.clipMax});
    // The panel's own picture still fills its rectangle; what lies on it keeps clear.
    if (safe && safe->enabled() && topInset_ > 0) {
      float h = cmax.y - cmin.y;
      // Scaling leaves cmin and cmax alone and shrinks the children's frame instead. With a height
      // of 1000 and an inset of 100, s is 0.9: the bottom edge stays put and the top comes down by
      // 100.
      if (safe->scaleContent && h > topInset_) {
        // About the middle of the bottom edge, so that the top lands under the inset.
        float s = (h - topInset_) / h, cx = (cmin.x + cmax.x) / 2;
        childFrame = childFrame * Affine2{s, 0, 0, s, cx * (1 - s), cmin.y * (1 - s)};
      } else {
        // The max stops the rectangle from turning inside out when the inset exceeds the height;
        // it ends with height 0.
        cmax.y = std::max(cmin.y, cmax.y - topInset_);
      }
    }
    if (scroll && scroll->enabled()) {
      // A rotated view has no upright rectangle on the canvas, so the clip is the box around its
      // four corners.
      Vec2 corners[4] = {childFrame.apply(cmin), childFrame.apply({cmax.x, cmin.y}),
                         childFrame.apply(cmax), childFrame.apply({cmin.x, cmax.y})};
      Vec2 lo = corners[0], hi = corners[0];
      for (Vec2 p : corners) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
      }
      // Nested views intersect. If they do not overlap, lo ends up beyond hi and targetAt finds no
      // point inside.
      if (in.clipped) {
        lo = {std::max(lo.x, in.clipMin.x), std::max(lo.y, in.clipMin.y)};
        hi = {std::min(hi.x, in.clipMax.x), std::min(hi.y, in.clipMax.y)};
      }
      in.clipped = true;
      in.clipMin = lo;
      in.clipMax = hi;
    }
  }
  for (const auto& child : object.children()) visit(*child, childFrame, cmin, cmax, in);
}

// The pointer goes stale at the next layout(), which refills nodes_. Null means the object was not
// laid out.
const UiNode* UiSystem::node(const SceneObject& object) const {
  auto it = index_.find(&object);
  return it == index_.end() ? nullptr : &nodes_[it->second];
}

PointerTarget* UiSystem::targetAt(Vec2 canvas) const {
  for (std::size_t i = nodes_.size(); i-- > 0;) {
    const UiNode& n = nodes_[i];
    if (!n.blocksPresses || !catchesPresses(*n.object)) continue;
    if (n.clipped && (canvas.x < n.clipMin.x || canvas.x > n.clipMax.x || canvas.y < n.clipMin.y ||
                      canvas.y > n.clipMax.y))
      continue;
    Affine2 inv;
    // A node whose frame has no inverse, such as one scaled to zero, cannot be hit. Otherwise the
    // point is tested in local space, where the rectangle is upright even if the widget is
    // rotated.
    if (!n.toCanvas.invert(inv)) continue;
    Vec2 p = inv.apply(canvas);
    if (p.x < n.min.x || p.x > n.max.x || p.y < n.min.y || p.y > n.max.y) continue;
    // The topmost hit decides: the nearest control at or above it gets the
    // press, or nothing does.
    for (SceneObject* o = n.object; o; o = o->parent())
      if (auto* t = liveComponent<PointerTarget>(*o)) return t;
    return nullptr;
  }
  return nullptr;
}

bool UiSystem::interactableInTree(const SceneObject& object) const {
  const UiNode* n = node(object);
  return n ? n->interactable : true;
}

void UiSystem::input() {
  layout();
  route();
}

// The steps run in the order press, hold, drag, release, so a press and release reported in the
// same frame still make a full press.
void UiSystem::route() {
  InputState& in = engine_.input();
  CanvasView v = view();
  pointer_ = v.toCanvas(in.pointer());
  PointerTarget* over = targetAt(pointer_);
  // A control that refuses input yields null rather than the control beneath it, so a disabled
  // button still blocks what it covers.
  auto reachable = [this](PointerTarget* t) {
    if (!t) return t;
    if (auto* s = dynamic_cast<Selectable*>(t); s && !s->isInteractable())
      return (PointerTarget*)nullptr;
    if (!interactableInTree(t->object())) return (PointerTarget*)nullptr;
    return t;
  };
  over = reachable(over);
  hovered_ = over;

  if (in.pointerPressedThisFrame()) {
    pressTarget_ = over;
    dragTarget_ = nullptr;
    dragging_ = false;
    pressStartScreen_ = in.pointer();
    lastDragPoint_ = pointer_;
    auto* s = dynamic_cast<Selectable*>(over);
    // A press on anything but a Selectable clears the selection.
    selected_ = s;
    if (over) over->pointerDown(pointer_);
  }
  if (PointerTarget* held = pressTarget_.get()) {
    if (in.pointerHeld() && held->takesHeldPointer()) held->pointerHeld(pointer_);
    // Measured in window pixels from where the press began: a move of (8, 6) is exactly 10 and
    // still a press, while (9, 6) starts a drag. Controls that take the held pointer never start
    // one.
    if (in.pointerHeld() && !dragging_ && !held->takesHeldPointer() &&
        (in.pointer() - pressStartScreen_).length() > kDragThreshold) {
      for (SceneObject* o = &held->object(); o; o = o->parent())
        if (auto* t = liveComponent<PointerTarget>(*o); t && t->takesDrags()) {
          dragTarget_ = t;
          break;
        }
      // Set even when no ancestor takes drags, because a press that has moved this far must not
      // count on release.
      dragging_ = true;
    }
  }
  if (dragging_ && dragTarget_ && in.pointerHeld()) {
    dragTarget_->drag(pointer_ - lastDragPoint_);
  }
  // Updated every frame, also before a drag begins, so the first drag step holds one frame's
  // movement and the content does not jump by the threshold.
  lastDragPoint_ = pointer_;
  if (in.pointerReleasedThisFrame()) {
    if (PointerTarget* t = pressTarget_.get()) {
      t->pointerUp(pointer_);
      // pointerUp goes to the held control wherever the pointer is; press needs the release to be
      // over that same control, still reachable.
      if (!dragging_ && reachable(targetAt(pointer_)) == t) t->press();
    }
    pressTarget_ = nullptr;
    dragTarget_ = nullptr;
    dragging_ = false;
  }
  if (in.wheel() != 0) {
    for (SceneObject* o = over ? &over->object() : nullptr; o; o = o->parent())
      if (auto* t = liveComponent<PointerTarget>(*o); t && t->takesDrags()) {
        t->wheel(in.wheel());
        break;
      }
  }
}

void UiSystem::draw() {
  layout();
  const InputState& in = engine_.input();
  pass_ = std::make_unique<InterfacePass>(engine_.screenSize(), in, pressStartScreen_);
  // Only a live cover in the persistent scene counts; it then silences the components of every
  // other scene.
  bool covered = false;
  for (ScreenCover* cover : engine_.findComponents<ScreenCover>())
    covered = covered || (live(*cover) && &cover->object().scene() == &engine_.persistentScene());
  for (Component* c : engine_.findComponents<Component>()) {
    if (!live(*c)) continue;
    if (covered && &c->object().scene() != &engine_.persistentScene()) continue;
    c->onInterfacePass(*pass_);
  }
}

// Lays out afresh, so changes since the last stage count; the nodes handed out before are
// replaced.
std::optional<Vec2> UiSystem::screenCentre(const SceneObject& object) {
  layout();
  const UiNode* n = node(object);
  if (!n) return std::nullopt;
  Vec2 centre = n->toCanvas.apply({(n->min.x + n->max.x) / 2, (n->min.y + n->max.y) / 2});
  return view().toScreen(centre);
}

// Only queues the input; route() handles it later and gives it to whatever is topmost at that
// point. True therefore means the object was laid out, not that it received the press.
bool UiSystem::tap(std::string_view objectName) {
  SceneObject* object = engine_.findObject(objectName);
  if (!object) return false;
  auto centre = screenCentre(*object);
  if (!centre) return false;
  engine_.input().pressPointer(*centre);
  engine_.input().releasePointer(*centre);
  return true;
}

}  // namespace lumora
