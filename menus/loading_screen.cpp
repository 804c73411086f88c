/*
 * Drives two ways of changing scene: a timed reveal of objects that ends in the lobby, and a
 * background load whose progress is polled every frame for the slider and the text.
 */
#include "menus/loading_screen.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/engine.h"

namespace lumora {

namespace {
constexpr int kLobbyIndex = 1;
}  // namespace

void LoadingScreen::onFirstFrame() {
  engine().setTimeScale(1);
  startSequence(showOneByOne());
}

Sequence LoadingScreen::showOneByOne() {
  for (std::size_t i = 0; i < objectsToActivate.size(); ++i) {
    if (SceneObject* o = objectsToActivate[i].get()) o->setShown(true);
    co_await seconds(activationDelay);
  }
  co_await seconds(0.5);
  engine().loadScene(kLobbyIndex);
}

void LevelLoader::onFirstFrame() {
  // A living instance is kept; only an empty or destroyed one is replaced.
  if (!instance || instance->object().isDestroyed()) instance = this;
}

void LevelLoader::LoadLevel(int sceneIndex) {
  // A second press while one load runs would drop the first.
  if (loading_) return;
  loading_ = true;
  if (Game3Panel) Game3Panel->setShown(false);
  startSequence(loadAsynchronously(sceneIndex));
}

Sequence LevelLoader::loadAsynchronously(int sceneIndex) {
  std::shared_ptr<SceneLoad> load = engine().loadSceneInBackground(sceneIndex);
  if (loadingScrn) loadingScrn->setShown(true);
  while (!load->done() && !load->failed()) {
    // Progress of 0.9 is shown as full: 0.45 gives 50%, and anything above 0.9 stays at 100%.
    const float p = std::clamp(load->progress() / 0.9f, 0.0f, 1.0f);
    if (slider) slider->setValue(p);
    if (progressTxt) progressTxt->setText(engine().culture().general(p * 100) + "%");
    co_await nextFrame();
  }
  // Reached after a failed load too, so another press can try again.
  loading_ = false;
}

void LevelLoader::EnableShopScrn() {
  LoadLevel(0);
  startSequence(waitTwoSeconds());
}

Sequence LevelLoader::waitTwoSeconds() {
  co_await seconds(2);
}

}  // namespace lumora
