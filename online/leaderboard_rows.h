#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/graphic.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"
#include "platform/backend_client.h"

namespace lumora {

// A row's widgets in hierarchy order: the row itself, then its descendants
// depth-first, shown ones only. Labels 0–2 are rank, name and value; images
// 0 the row, 2 the flag, 3–5 the medals, 6 the player badge, 7 the buyer's
// mark.
struct RowWidgets {
  std::vector<Ref<TextLabel>> texts;
  std::vector<Ref<Image>> images;
  bool complete() const { return texts.size() >= 3 && images.size() >= 8; }
};
RowWidgets collectRowWidgets(SceneObject& row);

// The picture of a country's flag: its two letters in any case; the default
// flag for an unknown or missing country.
std::string flagSprite(const std::string& countryCode);
inline constexpr const char* kDefaultFlagSprite = "online/flags/default.svg";
// The local picture shown for the store's buyer's mark ("true").
inline constexpr const char* kBuyerMarkSprite = "online/buyer_mark.svg";

// What the two monthly boards share: the list of the top 100, built from a
// row template under the scroll view's content, with medals, flags and
// badges, and the player's own row highlighted and scrolled to.
class LeaderboardRows : public Component {
 public:
  std::shared_ptr<const Template> rowTemplate;
  Ref<UiRect> rowParent;
  Ref<TextLabel> messageText;
  Ref<ScrollView> scrollRect;
  Ref<Image> playerBadgeImage;
  Ref<Image> purchasedBadgeImage;
  const Color transparent{1, 1, 1, 0};
  std::string playerBackendId;
  Ref<SceneObject> playerRow;

  // Rows built by the last page, for tests and the bot.
  int rowCount() const;

 protected:
  // Rebuilds the list; onPlayer runs for the player's own entry.
  void buildRows(const std::vector<LeaderboardEntry>& entries,
                 const std::function<void(const LeaderboardEntry&)>& onPlayer);
  void loadPlayerBadge(const std::string& playerId, Ref<Image> image);
  void loadPurchasedBadge(const std::string& playerId, Ref<Image> image);
  void logReport(const BackendError& e);

 private:
  Sequence scrollToPlayer();
};

}  // namespace lumora
