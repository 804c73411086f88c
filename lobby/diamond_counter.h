#pragma once

#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

class Engine;

// The diamond balance of the loaded scene. One counter at a time owns
// "PlayerDiamonds": the first one created (or found, or made on demand by
// Instance); any further counter stays inert and never touches the key.
class DiamondCounter : public Component {
 public:
  static inline Ref<DiamondCounter> _instance;

  int _diamondCount = 0;
  int _displayedCount = 0;
  // Found by the object name "DiamondText" when the scene leaves it empty.
  Ref<TextLabel> _diamondText;
  float _countDuration = 0.5f;
  SequenceHandle _countAnimation;
  Event<> OnDiamondsChanged;
  bool _isInitialized = false;

  // The shared counter: the live instance, else any counter of the loaded
  // scenes, else a new object "DiamondCounter" made for it.
  static DiamondCounter& Instance(Engine& engine);
  // Whether a shared counter is live (Instance would not have to make one).
  static bool exists();

  int Diamonds() const { return _diamondCount; }
  void Diamonds(int value);
  void AddDiamonds(int amount);
  bool SpendDiamonds(int amount);

  void Initialize();
  void LoadDiamonds();
  void UpdateDisplay(bool animate);
  void DebugDiamondInfo();

  void onCreate() override;
  void onDestroy() override;
  void onAppQuit() override;

 private:
  static bool live(const Ref<DiamondCounter>& counter);
  bool isShared() const { return _instance.identity() == this; }
  void show(int figure);
  void store();
};

}  // namespace lumora
