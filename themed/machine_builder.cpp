/*
 * Builds the working objects of a machine from its description, in an order where later parts use
 * earlier ones. The reels come first, each a strip object with its symbols as children, so moving
 * the strip moves them all. The detectors follow, then the pay lines and the bonus check, which
 * are both wired to those same detectors. The returned pointers refer to components that live on
 * scene objects, so they are good only as long as those objects exist.
 */
#include "themed/machine_builder.h"

#include "engine/physics/collider.h"
#include "engine/scene_object.h"
#include "engine/ui/widgets.h"
#include "themed/bonus_round_checking.h"
#include "themed/detector.h"
#include "themed/sprite_moving.h"
#include "themed/winning_line.h"

namespace lumora {

MachineParts buildMachineParts(Scene& scene, const themed::ThemedMachine& m, SceneObject* parent,
                               const MachineArt& art) {
  using namespace themed;
  MachineParts parts;
  const ThemedGeometry& g = m.geometry;
  SceneObject& reels = scene.createObject("Reels", parent);
  for (int i = 0; i < kReels; ++i) {
    SceneObject& strip = scene.createObject("Reel" + std::to_string(i + 1), &reels);
    // The strip starts at lastvalue, the same height that stopY starts from, so the first spin
    // lands where the model predicts.
    strip.transform().setLocalPosition({g.reelX[i], m.lastvalue(), 0});
    SpriteMoving& reel = strip.addComponent<SpriteMoving>();
    reel.Min = m.reels[i].Min;
    reel.Max = m.reels[i].Max;
    reel.gap = g.gap;
    reel.smallgap = g.smallgap;
    reel.ReelsCount = g.ReelsCount;
    reel.lastvalue = m.lastvalue();
    reel.ylastpos = m.ylastpos(i);
    reel.newSlot = m.controller == ControllerKind::Slot ? 1 : 0;
    parts.reels[i] = &reel;
    const auto& tags = m.reels[i].strip;
    for (int k = 0; k < m.spriteCount(i); ++k) {
      // Tags repeat from the start when there are more sprites than tags: with 8 tags, sprite 8
      // takes tag 0 again. The tag list must not be empty, or the remainder divides by zero.
      const std::string& tag = tags[static_cast<std::size_t>(k) % tags.size()];
      SceneObject& symbol = scene.createObject("Symbol" + std::to_string(k), &strip);
      symbol.setTag(tag);
      symbol.transform().setLocalPosition({0, static_cast<float>(k) * g.pitch, 0});
      // The collider is added whether or not there is a picture, because detectors read symbols
      // through it and not through the sprite.
      symbol.addComponent<BoxCollider>().size = {g.symbolSize, g.symbolSize};
      if (art.symbol) {
        if (std::string picture = art.symbol(tag); !picture.empty()) {
          Sprite& s = symbol.addComponent<Sprite>();
          s.sprite = std::move(picture);
          s.sortOrder = art.symbolSortOrder;
        }
      }
    }
  }

  // Built hidden: the controller shows it at the first stop, so that a
  // scene never pays a win at load.
  SceneObject& lines = scene.createObject("Lines", parent);
  lines.setShown(false);
  parts.lines = &lines;
  SceneObject& detectors = scene.createObject("Detectors", &lines);
  for (int i = 0; i < kReels; ++i)
    for (int row = 0; row < kRows; ++row) {
      SceneObject& d = scene.createObject(
          "Detector" + std::to_string(i + 1) + "_" + std::to_string(row + 1), &detectors);
      d.transform().setLocalPosition({g.reelX[i], g.rowY[row], 0});
      BoxCollider& area = d.addComponent<BoxCollider>();
      area.size = {g.detectorSize, g.detectorSize};
      area.isTrigger = true;
      // This index must agree with the one used for the pay lines below: reel 2, row 1 (both from
      // 0) is 2 × 3 + 1 = 7.
      parts.detectors[static_cast<std::size_t>(i * kRows + row)] = &d.addComponent<Detector>();
    }
  const float windowY = (g.rowY.front() + g.rowY.back()) / 2;
  for (std::size_t l = 0; l < m.lines.size(); ++l) {
    SceneObject& lineObject = scene.createObject("Line" + std::to_string(l + 1), &lines);
    WinningLine& line = lineObject.addComponent<WinningLine>();
    for (int i = 0; i < kReels; ++i)
      line.Ds[i] = parts.detectors[static_cast<std::size_t>(i * kRows + m.lines[l][i])];
    if (art.line) {
      if (std::string picture = art.line(static_cast<int>(l)); !picture.empty()) {
        SceneObject& highlight = scene.createObject("Highlight", &lineObject);
        highlight.transform().setLocalPosition({0, windowY, 0});
        Sprite& s = highlight.addComponent<Sprite>();
        s.sprite = std::move(picture);
        // One above the symbols, so that the highlight is drawn over them.
        s.sortOrder = art.symbolSortOrder + 1;
        line.sp = &s;
        highlight.setShown(false);
      }
    }
    parts.payLines.push_back(&line);
  }
  SceneObject& bonus = scene.createObject("BonusCheck", &lines);
  parts.bonus = &bonus.addComponent<BonusRoundChecking>();
  // The bonus check takes all the detectors, since it counts symbols anywhere in the window and
  // not along a line.
  for (std::size_t k = 0; k < parts.detectors.size(); ++k) parts.bonus->Ds[k] = parts.detectors[k];
  return parts;
}

}  // namespace lumora
