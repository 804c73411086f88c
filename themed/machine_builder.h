#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "themed/model/themed_machine.h"

namespace lumora {

class SpriteMoving;
class Detector;
class WinningLine;
class BonusRoundChecking;

// The working parts of a themed machine, built from its file: the reels
// (strips of symbol sprites, each with a collider tagged by its symbol), and
// under the hidden lines object the fifteen detectors, the pay lines and the
// bonus check. World units; the scenes add the art and the panels.
struct MachineParts {
  std::array<SpriteMoving*, themed::kReels> reels{};
  SceneObject* lines = nullptr;
  // Reel-major: reel × 3 + row (0 top).
  std::array<Detector*, themed::kReels * themed::kRows> detectors{};
  std::vector<WinningLine*> payLines;
  BonusRoundChecking* bonus = nullptr;
};

struct MachineArt {
  // The picture of a symbol tag; empty draws none.
  std::function<std::string(const std::string& tag)> symbol;
  // The highlight picture of line l (0-based); empty draws none.
  std::function<std::string(int line)> line;
  int symbolSortOrder = 0;
};

MachineParts buildMachineParts(Scene& scene, const themed::ThemedMachine& machine,
                               SceneObject* parent, const MachineArt& art = {});

}  // namespace lumora
