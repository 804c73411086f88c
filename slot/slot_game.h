#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/ui/widgets.h"
#include "slot/slot_machine.h"

namespace Kiro {

class SlotGame;

// A symbol's template object: a template of the engine's resources, handed
// to the object pool when a symbol gets it.
class EngineSymbolTemplate : public SymbolTemplate {
 public:
  EngineSymbolTemplate(lumora::Engine& engine, std::shared_ptr<const lumora::Template> tmpl)
      : engine_(engine), template_(std::move(tmpl)) {}
  std::string name() const override { return template_ ? template_->name : ""; }
  void addToPool(int size) override;
  const std::shared_ptr<const lumora::Template>& get() const { return template_; }

 private:
  lumora::Engine& engine_;
  std::shared_ptr<const lumora::Template> template_;
};

// The engine template behind a symbol, if it has one.
std::shared_ptr<const lumora::Template> templateOf(const Symbol& symbol);

// The numbered badge that labels a line beside the reels.
struct Marker {
  lumora::Ref<lumora::SceneObject> go;
  std::int32_t index = 0;
  lumora::Ref<lumora::Image> image;
  lumora::Ref<lumora::TextLabel> text;

  Marker(std::int32_t index, const Kiro::Line& line, lumora::SceneObject& object);
};

// One reel: a column of symbol objects from the object pool that scrolls
// down, and once told to stop lands on its FinalValues, overshoots and springs
// back to rest.
class UISGReel : public lumora::Component {
 public:
  lumora::Transform* tr = nullptr;
  lumora::Ref<SlotGame> game;
  bool InSpin = false;
  bool InStop = false;
  std::int32_t ID = 0;
  std::vector<lumora::Vec3> SymbolPos;
  std::vector<lumora::Ref<lumora::SceneObject>> Symbols;
  lumora::Ref<lumora::SceneObject> SymbolFC;
  bool bWildFCExist = false;
  std::vector<std::int32_t> FinalValues;
  float Speed = 0;
  float MinimumRotateDistance = 0;
  std::int32_t StopOffset = -2;
  bool InDamping = false;
  std::int32_t SpinCount = 0;

  void Init(SlotGame& script, std::int32_t x);
  void Spin();
  void Stop() { InStop = true; }
  bool Completed() const { return !InStop && !InSpin; }
  void ApplyResult(const std::vector<std::int32_t>& values);
  std::int32_t GetRandom();
  void SetSymbol(std::int32_t y, std::int32_t Value);
  void SetSymbolRandom();
  void SymbolScaleReset();
  void SymbolShiftDown(std::int32_t addedValue);
  // Returns every symbol object (and the overlay) to the pool.
  void returnSymbols();

  void onFrame() override;

  // Motion is never advanced by more than this per frame, so a long frame
  // cannot carry a reel past its landing.
  static constexpr float kMaxMotionStep = 0.1f;

 private:
  void moveOverlayDown(float step);
};

// One kit machine in a scene: the machine of SlotMachine with its reels, line
// badges, win line and events.
class SlotGame : public lumora::Component, public SlotMachine {
 public:
  static inline lumora::Ref<SlotGame> instance;
  std::shared_ptr<const lumora::Template> prefMarker;
  lumora::Ref<lumora::Polyline> line;
  lumora::Ref<lumora::Image> imgSelection;
  lumora::Transform* tr = nullptr;
  std::vector<Marker> Markers;
  std::vector<lumora::Ref<UISGReel>> Reels;
  lumora::Event<int> ReelStopCallback;
  lumora::Event<> SpinEndCallback;
  lumora::Event<int> SplashShowCallback;
  lumora::Event<> SplashEndCallback;

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

  void RepositionSymbols() override;
  void MarkerCreate();
  void MatchLineHide();
  void SetRandomSymbolToReel();
  // Gives every symbol the template registered under its path.
  void resolveTemplates();

  // The result is drawn once a spin is older than this.
  static constexpr float kResultDelay = 0.5f;

 private:
  void spinStep();
  void splashStep();
  void winLineStep();

 protected:
  void onSymbolInserted(Symbol& symbol) override;
  void onReelCountChanged() override;
  void onRowCountChanged() override;
  void onLinesSelected() override;
  void onStarting() override;
  void onSpinStarted() override;
  void onReelResult(std::int32_t reel, const std::vector<std::int32_t>& values,
                    bool longTravel) override;
  std::int32_t engineRandomRange(std::int32_t minInclusive, std::int32_t maxExclusive) override;
};

inline lumora::Color toColor(const Kiro::Color& c) {
  return {c.r, c.g, c.b, c.a};
}

}  // namespace Kiro
