#pragma once

#include <memory>

#include "engine/component.h"
#include "engine/scene.h"
#include "engine/ui/widgets.h"

namespace Kiro {

// The kit's lobby: the kit's gold and the buttons that open its machines.
class SceneLobby : public lumora::Component {
 public:
  std::shared_ptr<const lumora::Template> sceneItemTemplate;
  lumora::Ref<lumora::UiRect> rtScrollContent;
  lumora::Ref<lumora::TextLabel> textGold;

  void OnButtonUser();
  void OnButtonPlay();
  void OnButtonGet();
  void OnButtonShop();
  void OnButtonOption();
  void OnButtonSelected(int value);
  void MessageQuitResult(int value);

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
};

// The kit's intro: fades the logo in, then opens the kit's lobby.
class SceneIntro : public lumora::Component {
 public:
  lumora::Ref<lumora::GroupAlpha> Logo;
  float fAge = 0;

  void onCreate() override;
  void onFrame() override;
};

}  // namespace Kiro
