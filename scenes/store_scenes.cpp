/*
 * Builds two shops from shared helpers, and the purchase manager object that other scenes can add
 * too. In buildShop, packCard makes each card and registers its button label with ShopScreen,
 * which looks the product up every frame and writes the price there; the press itself is left to
 * the purchase manager or to an IAPButtonHandler. buildMenuShop instead ties each button straight
 * to a ShopManager method and shows the pack's amount on it. Both take their background from
 * storeCanvas and their sounds from storeClip.
 */
#include "scenes/store_scenes.h"

#include <cstdlib>
#include <string>

#include "engine/audio/sound.h"
#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_rect.h"
#include "lobby/diamond_counter.h"
#include "monetization/advert_managers.h"
#include "monetization/buying_consumables.h"
#include "monetization/iap_button_handler.h"
#include "monetization/shop_manager.h"
#include "platform/services/purchasing.h"

namespace lumora {

namespace {

const Color kGold = Color::rgba8(255, 214, 90);
const Color kInk = Color::rgba8(70, 40, 10);

// The store's sounds live beside its art; they are made once per run.
std::shared_ptr<const SoundClip> storeClip(Scene& scene, const std::string& name) {
  Engine& engine = scene.engine();
  const std::string path = "sounds/" + name;
  // The recipes are loaded as a folder, so the first clip asked for normally brings in the rest,
  // and later calls skip to the lookup. Without an audio system nothing is registered and the
  // lookup runs alone.
  if (!engine.resources().has<const SoundClip>(path)) {
    if (auto* audio = engine.system<AudioSystem>()) {
      // An empty variable counts as unset, and the folder compiled in is used.
      const char* dir = std::getenv("LUMORA_ASSET_DIR");
      audio->loadRecipes(std::string(dir && *dir ? dir : LUMORA_ASSET_DIR) + "/store/sounds");
    }
  }
  return engine.resources().load<const SoundClip>(path);
}

// Both shops use the same background picture and are told apart by the tint: white for one, light
// blue for the other. The picture ignores raycasts so that it does not catch presses.
SceneObject& storeCanvas(Scene& scene, Color tint) {
  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  root.addComponent<SafeArea>();
  Image& bg = root.addComponent<Image>();
  bg.sprite = "store/shop_background.svg";
  bg.color = tint;
  bg.raycastTarget = false;
  return root;
}

// Restyles the button's child named "Label", as the size and weight are not among the arguments
// passed to ui::button. A button without such a child, or whose child has no TextLabel, is left as
// it is.
void setButtonText(Button& button, const std::string& text, float size) {
  if (SceneObject* label = button.object().findChild("Label"))
    if (auto* l = label->getComponent<TextLabel>()) {
      l->setText(text);
      l->fontSize = size;
      l->bold = true;
    }
}

// The shop screen's own behaviour: the prices the store lists, and the way
// back (the button, or the back key while no purchase sheet is up).
class ShopScreen : public Component {
 public:
  // Ties a product to the label that shows its price. The label is held as a Ref and tested before
  // each use.
  struct Price {
    std::string productId;
    Ref<TextLabel> label;
  };
  std::vector<Price> prices;
  Ref<SoundSource> clickSound;

  void onFrame() override {
    // Runs every frame because the store may become ready only after the screen is built.
    showPrices();
    // The sheet and an advert's cover take the back key for themselves.
    if (engine().input().backPressed() && !engine().findObject("PurchaseSheet") &&
        !engine().findObject("AdCover"))
      back();
  }
  void back() {
    if (clickSound) clickSound->play();
    // Returns to the scene index saved under "lastscene", or to scene 1, the lobby's index, if
    // none was saved.
    engine().loadScene(engine().prefs().getInt("lastscene", 1));
  }

 private:
  void showPrices() {
    Purchasing* store = engine().services().find<Purchasing>();
    for (Price& p : prices) {
      if (!p.label) continue;
      // Stays null while the store is absent, not ready or does not know the product. All three
      // cases show "…", and the lookup is tried again next frame.
      const Product* product = store && store->ready() ? store->findProduct(p.productId) : nullptr;
      std::string text = !product                       ? "…"
                         : product->availableToPurchase ? product->priceText
                                                        : "Unavailable";
      // Writes only on a change, since this runs for each label every frame and the price rarely
      // differs.
      if (p.label->text != text) p.label->setText(text);
    }
  }
};

// The text of one card. The pointers are not owned; the tables in buildShop fill them with string
// literals.
struct PackCard {
  const char* button;  // the object name the purchase manager or a handler binds
  const char* productId;
  const char* amount;
  const char* caption;
};

// Builds one card and returns its buy button so that the caller can add to it. The coins flag
// picks only the icon and the button colour; what is sold follows from the pack's names.
Button& packCard(Scene& scene, SceneObject* parent, const PackCard& pack, Vec2 pos, bool coins,
                 ShopScreen& screen) {
  // The button takes this name unchanged because it is bound by name, and the other pieces add a
  // suffix: "BuyPack1" gives "BuyPack1Card", "BuyPack1Icon" and so on. Renaming a button breaks
  // that link.
  const std::string name = std::string(pack.button);
  Image& card = ui::panel(scene, parent, name + "Card", pos, {380, 320}, Color::white(),
                          "store/pack_card.svg");
  card.raycastTarget = false;
  SceneObject* face = &card.object();
  Image& icon = ui::panel(scene, face, name + "Icon", {0, 80}, {130, 130}, Color::white(),
                          coins ? "store/coin_stack.svg" : "store/diamond.svg");
  icon.raycastTarget = false;
  TextLabel& amount =
      ui::label(scene, face, name + "Amount", {0, -15}, {360, 60}, pack.amount, 46, kInk);
  amount.bold = true;
  ui::label(scene, face, name + "Caption", {0, -58}, {360, 36}, pack.caption, 26,
            Color::rgba8(130, 90, 40));
  Button& buy = ui::button(scene, face, name, {0, -115}, {300, 70}, "…",
                           coins ? Color::rgba8(40, 160, 80) : Color::rgba8(30, 120, 210),
                           "sprites/button.svg");
  setButtonText(buy, "…", 34);
  // From here on ShopScreen owns the button's text and replaces the "…" once the product is found.
  // If the label has no TextLabel the Ref is empty and showPrices skips the entry.
  if (SceneObject* label = buy.object().findChild("Label"))
    screen.prices.push_back({pack.productId, label->getComponent<TextLabel>()});
  return buy;
}

}  // namespace

// The sound source sits on the manager's own object, so the two live and go together.
void addPurchaseManager(Scene& scene) {
  SceneObject& holder = scene.createObject("BuyingConsumables");
  auto& manager = holder.addComponent<BuyingConsumables>();
  SoundSource& sound = holder.addComponent<SoundSource>();
  sound.clip = storeClip(scene, "store_purchase");
  manager.purchasesound = &sound;
}

void buildShop(Scene& scene) {
  addAdvertManagers(scene);
  addPurchaseManager(scene);
  SceneObject& root = storeCanvas(scene, Color::white());
  // Has to exist before the cards are made, because packCard adds to its price list.
  auto& screen = root.addComponent<ShopScreen>();
  SoundSource& click = root.addComponent<SoundSource>();
  click.clip = storeClip(scene, "store_select");
  screen.clickSound = &click;

  TextLabel& title =
      ui::label(scene, &root, "Title", {0, 470}, {900, 100}, "Coin & Diamond Store", 64, kGold);
  title.bold = true;

  // The balances: the purchase manager fills "GoldCountText", the diamond
  // counter finds "DiamondText".
  ui::panel(scene, &root, "CoinIcon", {-880, 470}, {90, 90}, Color::white(), "store/coin_stack.svg")
      .raycastTarget = false;
  TextLabel& gold = ui::label(scene, &root, "GoldCountText", {-660, 470}, {340, 80}, "0", 48);
  gold.alignment = TextAlign::Left;
  ui::panel(scene, &root, "DiamondIcon", {560, 470}, {80, 80}, Color::white(), "store/diamond.svg")
      .raycastTarget = false;
  TextLabel& diamonds = ui::label(scene, &root, "DiamondText", {760, 470}, {300, 80}, "0", 48);
  diamonds.alignment = TextAlign::Left;
  scene.createObject("DiamondCounter", &root).addComponent<DiamondCounter>();

  ui::label(scene, &root, "CoinsHeading", {0, 330}, {600, 50}, "COINS", 40, kGold).bold = true;
  // These buttons get no handler or press action here, so the object name is their only link to
  // the purchase manager.
  const PackCard coinPacks[] = {{"BuyPack1", "pack1", "50,000", "coins"},
                                {"BuyPack2", "pack2", "100,000", "coins"},
                                {"BuyPack3", "pack3", "500,000", "coins · popular"},
                                {"BuyPack4", "pack4", "1,000,000", "coins · best value"}};
  // Steps of 460 leave 80 between the 380 wide cards. The diamond row uses the same step.
  const float coinX[] = {-690, -230, 230, 690};
  for (int i = 0; i < 4; ++i) packCard(scene, &root, coinPacks[i], {coinX[i], 140}, true, screen);

  ui::label(scene, &root, "DiamondsHeading", {0, -55}, {600, 50}, "DIAMONDS", 40, kGold).bold =
      true;
  // The diamond packs carry a handler naming their pack.
  const PackCard gemPacks[] = {{"GemsPack1", "gems1", "20", "diamonds"},
                               {"GemsPack2", "gems2", "50", "diamonds"},
                               {"GemsPack3", "gems3", "100", "diamonds"}};
  // Matched to gemPacks by index, so both arrays must keep the same order: GemsPack2 sells gems2
  // and gets Gems2.
  const ButtonType gemTypes[] = {ButtonType::Gems1, ButtonType::Gems2, ButtonType::Gems3};
  const float gemX[] = {-460, 0, 460};
  for (int i = 0; i < 3; ++i) {
    Button& buy = packCard(scene, &root, gemPacks[i], {gemX[i], -250}, false, screen);
    buy.object().addComponent<IAPButtonHandler>().buttonType = gemTypes[i];
  }

  Button& back = ui::button(scene, &root, "BackButton", {-800, -470}, {240, 80}, "Back",
                            Color::rgba8(120, 60, 160), "sprites/button.svg");
  setButtonText(back, "◀ Back", 36);
  // The press handler holds a Ref rather than a plain reference, and does nothing if the screen is
  // already gone.
  Ref<ShopScreen> self(&screen);
  back.onPress.add([self] {
    if (self) self->back();
  });
}

// Adds no purchase manager and no ShopScreen: there are no price lookups, and every pack press
// goes to ShopManager.
void buildMenuShop(Scene& scene) {
  addAdvertManagers(scene);
  SceneObject& root = storeCanvas(scene, Color::rgba8(170, 210, 255));
  auto& shop = root.addComponent<ShopManager>();

  SceneObject& sounds = scene.createObject("Sounds", &root);
  SoundSource& select = sounds.addComponent<SoundSource>();
  select.clip = storeClip(scene, "store_select");
  shop.Selectsound = &select;
  shop.Sounds = &sounds;

  TextLabel& title = ui::label(scene, &root, "Title", {0, 470}, {700, 100}, "Shop", 72, kGold);
  title.bold = true;
  // The level, coin and gem labels start empty and are handed to ShopManager; no text is put in
  // them here.
  shop.leveltext = ui::label(scene, &root, "leveltext", {-760, 470}, {300, 70}, "", 40);
  ui::panel(scene, &root, "CoinIcon", {380, 470}, {80, 80}, Color::white(), "store/coin_stack.svg")
      .raycastTarget = false;
  shop.coinstext = ui::label(scene, &root, "coinstext", {560, 470}, {260, 70}, "", 40);
  ui::panel(scene, &root, "GemIcon", {720, 470}, {70, 70}, Color::white(), "store/diamond.svg")
      .raycastTarget = false;
  shop.Gemstext = ui::label(scene, &root, "Gemstext", {850, 470}, {180, 70}, "", 40);

  Ref<ShopManager> self(&shop);
  // One row per button. The member pointer lets a single loop wire nine different ShopManager
  // methods.
  struct Pack {
    const char* name;
    const char* text;
    void (ShopManager::*add)();
  };
  const Pack packs[] = {
      {"Coinpack1", "+50,000", &ShopManager::Coinpack_1},
      {"Coinpack2", "+100,000", &ShopManager::Coinpack_2},
      {"Coinpack3", "+200,000", &ShopManager::Coinpack_3},
      {"Coinpack4", "+500,000", &ShopManager::Coinpack_4},
      {"Coinpack5", "+3,000,000", &ShopManager::Coinpack_5},
      {"Coinpack6", "+9,000,000", &ShopManager::Coinpack_6},
      {"GemsPack1", "+50", &ShopManager::GemsPack_1},
      {"GemsPack2", "+200", &ShopManager::GemsPack_2},
      {"GemsPack3", "+1,000", &ShopManager::GemsPack_3},
  };
  // The loop relies on the table's order and length: entries 0 to 5 are coins in two rows of
  // three, and 6 to 8 are gems in a third row. Adding a pack means changing the bounds and the
  // placing below.
  for (int i = 0; i < 9; ++i) {
    const bool coins = i < 6;
    const int column = coins ? i % 3 : i - 6;
    const float y = coins ? (i < 3 ? 240.0f : 20.0f) : -220.0f;
    // Columns sit at x = -520, 0 and 520. For example, i = 4 gives column 1 and y = 20, the middle
    // of the second row; i = 8 gives column 2 and y = -220, the right end of the gem row.
    Vec2 pos{-520.0f + 520.0f * column, y};
    Image& card = ui::panel(scene, &root, std::string(packs[i].name) + "Card", pos, {440, 190},
                            Color::white(), "store/pack_card.svg");
    card.raycastTarget = false;
    ui::panel(scene, &card.object(), "Icon", {-140, 0}, {110, 110}, Color::white(),
              coins ? "store/coin_stack.svg" : "store/diamond.svg")
        .raycastTarget = false;
    Button& b = ui::button(scene, &card.object(), packs[i].name, {60, 0}, {260, 90}, packs[i].text,
                           coins ? Color::rgba8(40, 160, 80) : Color::rgba8(30, 120, 210),
                           "sprites/button.svg");
    setButtonText(b, packs[i].text, 34);
    // Copied out because packs is a local array and is gone by the time a button is pressed.
    auto add = packs[i].add;
    b.onPress.add([self, add] {
      if (self) ((*self).*add)();
    });
  }

  Button& back = ui::button(scene, &root, "BackButton", {-800, -470}, {240, 80}, "Back",
                            Color::rgba8(120, 60, 160), "sprites/button.svg");
  setButtonText(back, "◀ Back", 36);
  Engine* engine = &scene.engine();
  // Always goes to the scene named "Menu", unlike the other shop, which returns to the saved
  // scene.
  back.onPress.add([engine] { engine->loadScene("Menu"); });
}

}  // namespace lumora
