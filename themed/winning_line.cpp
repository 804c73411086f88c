/*
 * Half a second after the line is shown, it reads the block names of the five detectors and lets
 * evaluateLine judge them. On a win it shows its sprite, raises a static flag in both managers and
 * adds its points to their sums. No balance changes here: ZombieGameManager pays when its physics
 * step sees the flag.
 */
#include "themed/winning_line.h"

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "themed/model/line_eval.h"
#include "themed/slot_game_manager.h"
#include "themed/zombie_game_manager.h"

namespace lumora {

namespace {

// An empty or unknown name gives None, so a line whose Priority was never set starts without a
// class.
themed::LineClass classNamed(const std::string& name) {
  if (name == "Low") return themed::LineClass::Low;
  if (name == "Medium") return themed::LineClass::Medium;
  if (name == "High") return themed::LineClass::High;
  return themed::LineClass::None;
}

}  // namespace

void WinningLine::onCreate() {
  expose("check", &WinningLine::check);
  expose("newanimation", &WinningLine::newanimation);
  expose("hidesp", &WinningLine::hidesp);
}

void WinningLine::onFirstFrame() {
  streak = 1;
  lineanim = getComponent<Animator>();
}

void WinningLine::onShow() {
  win = false;
  streak = 1;
  hidesp();
  callLater("check", 0.5f);
}

void WinningLine::onHide() {
  // The reels move while the lines are hidden: no check may read them.
  cancelCall("check");
  cancelCall("newanimation");
}

void WinningLine::check() {
  std::array<std::string, 5> names;
  std::array<std::string_view, 5> tags;
  for (std::size_t k = 0; k < Ds.size(); ++k) {
    names[k] = Ds[k] ? Ds[k]->BlockName : std::string("...");
    // The views point into names, which must stay unchanged until evaluateLine has returned.
    tags[k] = names[k];
  }
  themed::LineClass carried = classNamed(Priority);
  const themed::LineResult r = themed::evaluateLine(tags, carried);
  streak = r.streak;
  // Stored before the early return below, so a losing check also updates the carried class.
  Priority = themed::className(carried);
  if (streak >= 2) IconName = names[0];
  if (!r.win) return;
  if (sp) sp->object().setShown(true);
  log().info("win");
  SlotGameManager::win = 1;
  ZombieGameManager::win = 1;
  callLater("newanimation", 2.0f);
  points = static_cast<float>(r.points());
  SlotGameManager::winamountN += r.points();
  ZombieGameManager::winamount += r.points();
}

void WinningLine::newanimation() {
  if (lineanim && !animationname.empty()) lineanim->setBool(animationname, true);
}

void WinningLine::hidesp() {
  if (sp) sp->object().setShown(false);
}

}  // namespace lumora
