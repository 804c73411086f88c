/*
 * Trades diamonds for coins on a button press: DiamondCounter gives up the diamonds and
 * LobbyManager receives the coins. Set-up waits for a shared counter, then subscribes to its
 * change event so that the button follows the balance. The advert reward plays the effect through
 * a link component added at creation, and no currency moves on that path.
 */
#include "lobby/diamond_to_coin_converter.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "lobby/diamond_counter.h"
#include "lobby/lobby_manager.h"
#include "monetization/shared_instance.h"

namespace lumora {

namespace {

// How the advert reward, which knows the converter only by its effect,
// reaches it.
class ConversionEffectLink : public Component, public CoinConversionEffect {
 public:
  explicit ConversionEffectLink(DiamondToCoinConverter& converter) : converter_(&converter) {}
  void onCreate() override { DiamondToCoinConverterInstance::set(*this); }
  void TryConvertDiamondsToCoins() override {
    if (converter_) converter_->TryConvertDiamondsToCoins();
  }

 private:
  Ref<DiamondToCoinConverter> converter_;
};

// A destroyed lobby counts as none, so callers need a single null test.
LobbyManager* lobby() {
  LobbyManager* manager = LobbyManager::instance.get();
  return manager && !manager->object().isDestroyed() ? manager : nullptr;
}

}  // namespace

DiamondToCoinConverter* DiamondToCoinConverter::Instance(Engine& engine) {
  if (_instance && !_instance->object().isDestroyed()) return _instance.get();
  DiamondToCoinConverter* found = engine.findComponent<DiamondToCoinConverter>();
  // A failed search stores null, so the next call searches again.
  _instance = found;
  return found;
}

void DiamondToCoinConverter::onCreate() {
  // The newest converter takes over as the shared one, even while an earlier one is live.
  _instance = this;
  _button = object().getComponent<Button>();
  if (_button) _button->onPress.add([this] { ConvertDiamondsToCoins(); });
  if (conversionParticles) conversionParticles->setShown(false);
  object().addComponent<ConversionEffectLink>(*this);
}

void DiamondToCoinConverter::onFirstFrame() {
  startSequence(setUp());
}

Sequence DiamondToCoinConverter::setUp() {
  // Asks exists rather than Instance, because Instance would create a counter instead of waiting
  // for the scene's own.
  auto counterReady = until([] { return DiamondCounter::exists(); });
  co_await counterReady;
  UpdateButtonState();
  follow();
  // Set last, so that an onShow during the wait returns early and leaves the first subscription to
  // this sequence.
  _initialized = true;
}

// Hiding drops the subscription; showing again takes it up and looks at the
// count, which may have changed meanwhile.
void DiamondToCoinConverter::onShow() {
  if (!_initialized) return;
  follow();
  UpdateButtonState();
}

void DiamondToCoinConverter::onHide() {
  unfollow();
}

void DiamondToCoinConverter::follow() {
  // The flag keeps repeated calls, such as set-up followed by onShow, from subscribing twice.
  if (following_ || !DiamondCounter::exists()) return;
  DiamondCounter& counter = DiamondCounter::Instance(engine());
  followed_ = &counter;
  token_ = counter.OnDiamondsChanged.add([this] { UpdateButtonState(); });
  following_ = true;
}

void DiamondToCoinConverter::unfollow() {
  // The counter may be gone by now; then there is nothing to remove and the state is just cleared.
  if (following_ && followed_) followed_->OnDiamondsChanged.remove(token_);
  following_ = false;
  followed_.reset();
}

void DiamondToCoinConverter::UpdateButtonState() {
  if (!_button || !DiamondCounter::exists()) return;
  const int diamonds = DiamondCounter::Instance(engine()).Diamonds();
  _button->interactable = diamonds >= diamondCost;
  log().info(fmt::format("Button state: {} (Diamonds: {})",
                         _button->interactable ? "ENABLED" : "DISABLED", diamonds));
}

void DiamondToCoinConverter::ConvertDiamondsToCoins() {
  LobbyManager* manager = lobby();
  if (!DiamondCounter::exists() || !manager) {
    log().error("Missing core systems!");
    return;
  }
  // Diamonds are only taken for coins that can be paid in full.
  if (!manager->canPay(coinReward)) {
    log().warning(
        fmt::format("The coin balance cannot take {} more coins: nothing converted", coinReward));
    return;
  }
  // The change event is raised inside this call, so a subscribed button is updated before the
  // coins arrive: 12 diamonds at a cost of 10 leave 2, and the button is disabled.
  if (!DiamondCounter::Instance(engine()).SpendDiamonds(diamondCost)) return;
  manager->AddCoins(coinReward);
  if (conversionSound) conversionSound->play();
  log().info(fmt::format("Converted {} diamonds to {} coins", diamondCost, coinReward));
  if (conversionParticles) startSequence(playEffect());
}

bool DiamondToCoinConverter::TryConvertDiamondsToCoins() {
  if (!conversionParticles) return false;
  startSequence(playEffect());
  return true;
}

Sequence DiamondToCoinConverter::playEffect() {
  // A local reference makes the sequence hide the same object it showed, even if the field is
  // changed meanwhile. It is tested again after the wait because the object may not last that
  // long; before the wait, the callers have tested it.
  Ref<SceneObject> effect = conversionParticles;
  effect->setShown(true);
  co_await seconds(particleDuration);
  if (effect) effect->setShown(false);
}

void DiamondToCoinConverter::AddCoins(int) {
  // The figure is fixed here and does not follow coinReward. Without a live lobby nothing is paid.
  if (LobbyManager* manager = lobby()) manager->AddCoins(1000);
}

}  // namespace lumora
