/*
 * Turns a page of leaderboard entries into rows and fills in their badges as answers arrive.
 * buildRows clears the old list, creates a row per named entry and addresses its widgets by their
 * index from collectRowWidgets, so the template's hierarchy order matters. Texts, flag and medal
 * are set at once, while the two badge loaders ask the backend for each player's data and may then
 * download a picture. Since a row can be gone by then, their callbacks check the handles before
 * touching it. Once all rows exist, the view scrolls to the player's own.
 */
#include "online/leaderboard_rows.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/culture.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/services.h"
#include "online/backend_controller.h"
#include "platform/backend_system.h"
#include "platform/services/picture_downloads.h"

namespace lumora {

namespace {

// The flags drawn in assets/online/flags.
constexpr std::array<const char*, 32> kFlags = {
    "ar", "at", "au", "be", "bg", "br", "ca", "ch", "cn", "cz", "de", "dk", "ee", "es", "fi", "fr",
    "gb", "hu", "ie", "in", "it", "jp", "kr", "lt", "mx", "nl", "no", "pl", "pt", "ro", "se", "us"};

void collect(SceneObject& o, RowWidgets& out) {
  // A hidden object drops its whole subtree, so hiding one in the template shifts the indices of
  // the widgets after it.
  if (!o.shownSelf()) return;
  for (TextLabel* t : o.getComponents<TextLabel>()) out.texts.emplace_back(t);
  for (Image* i : o.getComponents<Image>()) out.images.emplace_back(i);
  for (const auto& child : o.children()) collect(*child, out);
}

bool live(const Ref<Image>& image) {
  return image && !image->object().isDestroyed();
}

void showPicture(Image& image, const DownloadedPicture& picture) {
  // The white tint also makes the picture visible, since badge images are transparent while they
  // wait.
  image.sprite = picture.sprite;
  image.color = Color::white();
}

}  // namespace

RowWidgets collectRowWidgets(SceneObject& row) {
  RowWidgets out;
  collect(row, out);
  return out;
}

std::string flagSprite(const std::string& countryCode) {
  std::string code;
  for (char c : countryCode) code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only listed codes become a path: "DE" gives "online/flags/de.svg", while "xx" or an empty code
  // gives the default. A new flag needs both its file and an entry in kFlags.
  bool known = std::any_of(kFlags.begin(), kFlags.end(), [&](const char* f) { return code == f; });
  return known ? "online/flags/" + code + ".svg" : std::string(kDefaultFlagSprite);
}

int LeaderboardRows::rowCount() const {
  if (!rowParent) return 0;
  int n = 0;
  for (const auto& child : rowParent->object().children())
    if (!child->isDestroyed()) ++n;
  return n;
}

void LeaderboardRows::logReport(const BackendError& e) {
  log().error(e.details);
}

void LeaderboardRows::buildRows(const std::vector<LeaderboardEntry>& entries,
                                const std::function<void(const LeaderboardEntry&)>& onPlayer) {
  // Checked before anything is cleared, so a missing template or parent leaves the present rows
  // alone.
  if (!rowParent || !rowTemplate) {
    log().error("Leaderboard: no row template or row parent to build the list in");
    return;
  }
  SceneObject& content = rowParent->object();
  for (const auto& child : content.children()) child->destroy();
  // Without this, a page that lacks the player would keep the handle to the previous list's row.
  playerRow.reset();
  const Culture& culture = engine().culture();
  for (const LeaderboardEntry& entry : entries) {
    // Skipped entries don't renumber the rest, as rank and medal come from the entry's own
    // position; the shown ranks may have gaps.
    if (entry.displayName.empty()) continue;
    SceneObject& row = engine().instantiate(*rowTemplate, &content);
    RowWidgets w = collectRowWidgets(row);
    // The fixed indices below, up to images[7], rely on this check.
    if (!w.complete()) {
      log().error("Leaderboard row template lacks its labels or images; row skipped");
      row.destroy();
      continue;
    }
    playerBadgeImage = w.images[6];
    purchasedBadgeImage = w.images[7];
    // Stays invisible until a badge has loaded, and for good if none does.
    w.images[6]->color = transparent;
    loadPlayerBadge(entry.playerId, w.images[6]);
    loadPurchasedBadge(entry.playerId, w.images[7]);
    // Medals are hidden only after collecting, because collect passes over hidden objects and
    // images 6 and 7 would move down.
    for (int i = 3; i <= 5; ++i) w.images[i]->object().setShown(false);
    w.texts[0]->setText(" " + std::to_string(static_cast<long long>(entry.position) + 1));
    w.texts[1]->setText(entry.displayName);
    w.texts[2]->setText(culture.format(entry.value, "#,##0") + " ");
    w.images[2]->sprite = flagSprite(firstCountry(entry.profile));
    // Positions 0, 1 and 2 show images 3, 4 and 5; the lower bound keeps a negative position from
    // picking another image.
    if (entry.position >= 0 && entry.position <= 2)
      w.images[entry.position + 3]->object().setShown(true);
    // An empty own id matches nobody, not even an entry whose id is empty too.
    if (!playerBackendId.empty() && entry.playerId == playerBackendId) {
      for (int i = 0; i < 3; ++i) w.texts[i]->color = Color{0, 1, 0, 1};
      w.images[0]->color = Color{0.9f, 0.9f, 0.9f, 1};
      playerRow = row;
      if (onPlayer) onPlayer(entry);
    }
  }
  // Started after the loop, because the scroll range depends on the full list.
  if (playerRow) startSequence(scrollToPlayer());
}

Sequence LeaderboardRows::scrollToPlayer() {
  co_await endOfFrame();
  // Checked after the wait, since the scene or the row may have gone in the meantime.
  if (!scrollRect || !rowParent || !playerRow || playerRow->isDestroyed()) co_return;
  float range = scrollRect->scrollRange();
  // Nothing to scroll when the list fits the view; this also keeps the division below from
  // dividing by zero.
  if (!(range > 0)) co_return;
  // Rows hang from the content's top edge (y up, so a row's y is minus its
  // distance from the top); bring the row's middle to the view's middle.
  auto* rowRect = playerRow->getComponent<UiRect>();
  auto* view = scrollRect->object().getComponent<UiRect>();
  float top = -playerRow->transform().localPosition().y;
  float rowH = rowRect ? rowRect->size.y : 0;
  float viewH = view ? view->computedSize().y : 0;
  // A row 950 down and 100 high in a 600 high view gives 950 + 50 - 300 = 700; with a range of
  // 1400 that is 0.5. Position 1 is the top, hence the subtraction from 1. The first row's offset
  // is negative and clamps to the top.
  float offset = top + rowH / 2 - viewH / 2;
  scrollRect->setVerticalNormalizedPosition(1 - std::clamp(offset / range, 0.0f, 1.0f));
}

void LeaderboardRows::loadPlayerBadge(const std::string& playerId, Ref<Image> image) {
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  Ref<LeaderboardRows> self(this);
  backend->getPlayerData(
      playerId, {"PlayerBadge"},
      [self, image](const UserData& data) {
        auto it = data.find("PlayerBadge");
        // The same exit serves a player without a badge and a row rebuilt while the answer was on
        // its way.
        if (!self || it == data.end() || it->second.value.empty() || !live(image)) return;
        const std::string url = it->second.value;
        // A returned reason ends the load before any download starts.
        if (auto refusal = pictureAddressRefusal(url)) {
          self->log().error("Badge load failed: " + *refusal);
          return;
        }
        auto* pictures = self->engine().services().find<PictureDownloads>();
        if (!pictures) return;
        pictures->download(url, [self, image](const PictureResult& r) {
          if (!self || !live(image)) return;
          if (r.ok)
            showPicture(*image, r.picture);
          else
            self->log().error("Badge load failed: " + r.error);
        });
      },
      [self, playerId](const BackendError&) {
        if (self) self->log().info("No badge for " + playerId);
      });
}

void LeaderboardRows::loadPurchasedBadge(const std::string& playerId, Ref<Image> image) {
  // Keeps the template's own picture from showing while the answer is pending.
  if (live(image)) image->color = transparent;
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  Ref<LeaderboardRows> self(this);
  // Holds its own copy of the handle because the callbacks run after this method has returned.
  // Unlike the player badge, which just stays transparent, a missing mark has its object switched
  // off.
  auto hide = [image] {
    if (live(image)) image->object().setShown(false);
  };
  backend->getPlayerData(
      playerId, {"PurchasedBadge"},
      [self, image, hide](const UserData& data) {
        if (!self || !live(image)) return;
        auto it = data.find("PurchasedBadge");
        if (it == data.end() || it->second.value.empty()) return hide();
        const std::string value = it->second.value;
        // The store writes "true" for a buyer: our own mark, nothing to fetch.
        if (value == "true") {
          image->sprite = kBuyerMarkSprite;
          image->color = Color::white();
          return;
        }
        if (auto refusal = pictureAddressRefusal(value)) {
          self->log().error("Purchased badge load failed: " + *refusal);
          return hide();
        }
        auto* pictures = self->engine().services().find<PictureDownloads>();
        if (!pictures) return hide();
        pictures->download(value, [self, image, hide](const PictureResult& r) {
          if (!self || !live(image)) return;
          if (r.ok) return showPicture(*image, r.picture);
          self->log().error("Purchased badge load failed: " + r.error);
          hide();
        });
      },
      [self, playerId, hide](const BackendError&) {
        if (!self) return;
        self->log().info("No purchased badge for " + playerId);
        hide();
      });
}

}  // namespace lumora
