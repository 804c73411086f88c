/*
 * Counts matching symbols one second after the object is shown and turns the count into a bonus
 * level. onShow clears the old highlights and schedules two counts, which read the same cells but
 * keep separate tallies and highlights. Both open levels on one shared panel, so the level opened
 * last stays visible.
 */
#include "minigames/pick/monkey_mini_detect.h"

#include "engine/scene_object.h"
#include "themed/detector.h"

namespace lumora {

void monkeyminidetect::onCreate() {
  expose("checkstreak", &monkeyminidetect::checkstreak);
  expose("checkstreak2", &monkeyminidetect::checkstreak2);
}

void monkeyminidetect::onShow() {
  streak = streak2 = 0;
  hideAll(animated);
  hideAll(animated2);
  callLater("checkstreak", 1);
  callLater("checkstreak2", 1);
}

void monkeyminidetect::hideAll(std::array<Ref<SceneObject>, kCells>& highlights) {
  for (auto& h : highlights)
    if (h) h->setShown(false);
}

void monkeyminidetect::openLevel(int level, const Ref<SoundSource>& sound) {
  if (!minipanel) return;
  minipanel->setShown(true);
  // A later stop's level replaces one still open rather than stacking on it.
  for (std::size_t k = 0; k < 3; ++k)
    if (SceneObject* child = minipanel->child(k)) child->setShown(static_cast<int>(k) == level);
  if (sound) sound->play();
}

// Cells light up while they are counted, so a total below three has to hide them again. Four
// matches, for example, open child 1 of the panel.
void monkeyminidetect::checkstreak() {
  for (int k = 0; k < kCells; ++k) {
    if (!Ds[k] || Ds[k]->BlockName != symbol) continue;
    ++streak;
    if (animated[k]) animated[k]->setShown(true);
    log().info("streak " + std::to_string(streak));
  }
  if (streak < 3) {
    hideAll(animated);
    hideAll(animated2);
  } else if (streak == 3) {
    openLevel(0, freespinsound1);
  } else if (streak == 4) {
    openLevel(1, freespinsound2);
  } else {
    openLevel(2, freespinsound3);
  }
  streak = 0;
}

// This symbol never opens child 0: three matches already open child 1, and four or more open child
// 2.
void monkeyminidetect::checkstreak2() {
  for (int k = 0; k < kCells; ++k) {
    if (!Ds[k] || Ds[k]->BlockName != symbol2) continue;
    ++streak2;
    if (animated2[k]) animated2[k]->setShown(true);
    log().info("streak2 " + std::to_string(streak2));
  }
  if (streak2 < 3)
    hideAll(animated2);
  else if (streak2 == 3)
    openLevel(1, freespinsound2);
  else
    openLevel(2, freespinsound3);
  streak2 = 0;
}

}  // namespace lumora
