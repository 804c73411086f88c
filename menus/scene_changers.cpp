/*
 * Moves the player from scene to scene, by buttons, by timers and by the back key. LoadNewScene
 * and LoadSceneScript::loadScene write the active scene's index to the pref "lastscene" before
 * they load, and whichSceneLoad reads it to go back. The timed loaders expose their method by name
 * in the constructor, so that callLater can find it once the first frame has run.
 */
#include "menus/scene_changers.h"

#include <string>

#include "engine/engine.h"
#include "monetization/ad_manager.h"

namespace lumora {

namespace {

constexpr int kLobbyIndex = 1;

// Null both when no manager exists and when its object is already destroyed, so callers need one
// check.
AdManager* ads() {
  AdManager* manager = AdManager::Instance.get();
  return manager && !manager->object().isDestroyed() ? manager : nullptr;
}

SceneObject* rootOf(SceneObject& o) {
  SceneObject* r = &o;
  while (r->parent()) r = r->parent();
  return r;
}

}  // namespace

void LoadScene::LoadNewScene(int l) {
  if (AdManager* manager = ads()) {
    manager->CreateBannerView(AdPosition::Top);
    manager->LoadBannerAd();
    manager->__ShowBannerAd();
  } else {
    log().warning("No advert manager: scene " + std::to_string(l) + " loads without adverts");
  }
  PrefStore& prefs = engine().prefs();
  if (l == kLobbyIndex) {
    // Read before it is set below: the first entry finds 0 and shows no interstitial, later
    // entries find 1.
    if (prefs.getInt("first_play", 0) == 1) {
      if (AdManager* manager = ads()) manager->ShowInterstitialAd();
    }
    prefs.setInt("first_play", 1);
  }
  prefs.setInt("lastscene", engine().activeSceneIndex());
  prefs.save();
  engine().loadScene(l);
}

void LoadSceneScript::loadScene(int SceneNo) {
  engine().prefs().setInt("lastscene", engine().activeSceneIndex());
  engine().prefs().save();
  if (btnsound) btnsound->play();
  engine().loadScene(SceneNo);
}

void LoadSceneScript::whichSceneLoad() {
  sceneToGo = engine().prefs().getInt("lastscene", kLobbyIndex);
  // A stored index may not be in the build table, so it is looked up before it is loaded.
  if (!engine().buildTable().find(sceneToGo)) {
    log().warning("The last scene " + std::to_string(sceneToGo) +
                  " is not in the build; back to the lobby");
    sceneToGo = kLobbyIndex;
  }
  engine().loadScene(sceneToGo);
}

void BackToLobby::GoToLobby() {
  if (buttonSound) buttonSound->play();
  if (lobbySceneName.empty())
    engine().loadScene(lobbySceneIndex);
  else
    engine().loadScene(lobbySceneName);
}

Load::Load() {
  expose("load", &Load::load);
}

void Load::onFirstFrame() {
  callLater("load", 2);
}

void Load::load() {
  engine().loadScene(kLobbyIndex);
}

loaad::loaad() {
  expose("zzz", &loaad::zzz);
}

void loaad::onFirstFrame() {
  // The time scale outlasts a scene change, so one left at another value is put back before the
  // wait starts.
  engine().setTimeScale(1);
  callLater("zzz", static_cast<float>(k));
}

void loaad::zzz() {
  engine().loadScene(kLobbyIndex);
}

void DDOL::onFirstFrame() {
  // The scene that made it may be entered again: the first one kept stays.
  SceneObject& root = *rootOf(object());
  // Another live root with the same name and a DDOL in it counts as the kept one; this whole root
  // then goes, not just this object.
  for (const auto& kept : engine().persistentScene().roots())
    if (kept.get() != &root && !kept->isDestroyed() && kept->name() == root.name() &&
        kept->getComponentInChildren<DDOL>(true)) {
      root.destroy();
      return;
    }
  engine().keepAcrossScenes(root);
}

void Quit::onFrame() {
  if (engine().input().backPressed()) engine().quit();
}

}  // namespace lumora
