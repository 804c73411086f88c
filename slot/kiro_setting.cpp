/*
 * Loads the shared settings from the preference store on creation, advances the gold number each
 * frame and saves the settings on destruction.
 */
#include "slot/kiro_setting.h"

#include "engine/engine.h"
#include "slot/kiro_util.h"

namespace Kiro {

void KiroSetting::onCreate() {
  instance = this;
  Gold = KiroNumber(KiroNumber::IncType::VALUE, "#,##0", 0, 10000000000.0, 1000);
  // Must follow the assignment to Gold, which would otherwise overwrite the loaded balance.
  Load();
}

void KiroSetting::onFrame() {
  Gold.Advance(static_cast<float>(engine().time().frameTime));
}

void KiroSetting::onDestroy() {
  Save();
}

void KiroSetting::Load() {
  lumora::PrefStore& prefs = engine().prefs();
  // This one key stands for the whole set. Without it the current values are stored and Gold keeps
  // its initial state, as "Credit" is not read.
  if (!prefs.hasKey("MusicVolume")) {
    Save();
    bFirstRun = true;
    return;
  }
  MusicVolume = prefs.getInt("MusicVolume", 0);
  SoundVolume = prefs.getInt("SoundVolume", 0);
  StageRunCount = prefs.getInt("StageRunCount", 0);
  ShowInstruction = prefs.getInt("ShowInstruction", 0);
  Gold.ChangeTo(prefs.getFloat("Credit", 1000));
}

void KiroSetting::Save() {
  lumora::PrefStore& prefs = engine().prefs();
  prefs.setInt("MusicVolume", MusicVolume);
  prefs.setInt("SoundVolume", SoundVolume);
  prefs.setInt("StageRunCount", StageRunCount);
  prefs.setInt("ShowInstruction", ShowInstruction);
}

bool KiroSetting::MakeUIInsideScreen(lumora::Transform& tr) {
  return KiroUtil::MakeUIInsideScreen(tr);
}

}  // namespace Kiro
