/*
 * Runs the double-up gamble from the deal to the report of its result. Opening shuffles a deck and
 * deals the cards; a guess then goes through ShowResult. A correct guess with more to come plays
 * "Move", whose end shifts the cards and reopens input. A loss, the last correct guess or taking
 * the win reports through end and then hides the dialog. InShowResult blocks input while a guess
 * resolves, and running_ keeps the result from being reported twice.
 */
#include "slot/ui_double_game.h"

#include <cmath>
#include <numeric>
#include <string>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "slot/kiro_audio_manager.h"
#include "slot/kiro_util.h"

namespace Kiro {

namespace {

constexpr std::int32_t kCards = 52;

void playSound(int type) {
  if (KiroAudioManager::instance) KiroAudioManager::instance->SoundPlay(type);
}

// Copies the face only; which side is showing stays as it was on the target.
void copyCard(UICard* to, const UICard* from) {
  if (to && from) to->SetSymbolNumber(from->GetIndexof52());
}

}  // namespace

UIDoubleGame::UIDoubleGame() {
  // These names are the follow-ups of the "Move" and "Hide" states, which play calls directly when
  // there is no animator.
  expose("CardMoveAnimationEnd", &UIDoubleGame::CardMoveAnimationEnd);
  expose("Hide", &UIDoubleGame::Hide);
}

void UIDoubleGame::onCreate() {
  instance = this;
  object().setShown(false);
}

void UIDoubleGame::Show(float Coin) {
  if (UIDoubleGame* dialog = instance.get()) dialog->open(Coin);
}

void UIDoubleGame::open(float coin) {
  transform().setLocalPosition({0, 0, 0});
  object().setShown(true);
  if (Dialog && KiroUtil::instance)
    KiroUtil::instance->ImageScale(*Dialog, Dialog->color, 1.0f, 1.1f, 1.0f, 0.1f, 0.0f);
  // CoinStart keeps the original stake while CoinWins grows, so the end can report the difference.
  CoinStart = CoinWins = coin;
  SelectCount = 0;
  InShowResult = false;
  running_ = true;
  uiStateChanged.raise(1);

  Deck.resize(kCards);
  std::iota(Deck.begin(), Deck.end(), 0);
  // Shuffles from the back: each pass swaps the last unsettled place with one picked at random.
  for (std::size_t i = Deck.size(); i > 1; --i)
    std::swap(Deck[i - 1],
              Deck[static_cast<std::size_t>(engine().random().range(0, static_cast<int>(i)))]);
  CardIndexInDeck = 0;

  for (auto& card : CardsRight)
    if (card) card->SetSymbolNumber(nextCard());
  for (UICard* card : {CardCenter.get(), CardDeck.get()}) {
    // Drawn before the null check, so a missing centre card still uses up its place in the deck.
    const std::int32_t drawn = nextCard();
    if (!card) continue;
    card->SetSymbolNumber(drawn);
    card->SetSide(false);
  }
  UpdateText();
  play("Show");
  InputEnable(true);
}

// Needs the deck that open fills. With every card present, a gamble of five guesses uses 7 cards
// for the deal and 4 for the moves, 11 in all.
std::int32_t UIDoubleGame::nextCard() {
  // Only a scene asking for more guesses than the deck holds wraps around.
  const std::int32_t card = Deck[static_cast<std::size_t>(CardIndexInDeck % kCards)];
  ++CardIndexInDeck;
  return card;
}

void UIDoubleGame::OnButtonDouble(int value) {
  playSound(0);
  if (!CardCenter) return;
  const bool red = UICard::isRedColor(CardCenter->Symbol);
  // Value 0 bets on red, any other value on black.
  ShowResult(value == 0 ? red : !red, 2);
}

void UIDoubleGame::OnButtonQuad(int value) {
  playSound(0);
  if (!CardCenter) return;
  // Here value is the suit's CardType number, so 2 bets on Spade.
  ShowResult(static_cast<int>(CardCenter->Symbol) == value, 4);
}

void UIDoubleGame::OnButtonTake() {
  playSound(0);
  // A guess being resolved reports the gamble itself.
  if (InShowResult || !running_) return;
  // The result is reported before hiding, because without an animator play closes the dialog at
  // once.
  end(CoinWins - CoinStart);
  play("Hide");
}

void UIDoubleGame::end(float delta) {
  // Cleared before the event is raised, so a listener calling back into the dialog cannot end the
  // gamble again.
  running_ = false;
  gameEnded.raise(delta);
}

void UIDoubleGame::ShowResult(bool bSuccess, float fMultiply) {
  if (InShowResult || !running_) return;
  if (bSuccess) playSound(3);
  InShowResult = true;
  InputEnable(false);
  ++SelectCount;
  if (CardCenter) CardCenter->Flip();
  if (!bSuccess) {
    CoinWins = 0;
    // Only the original stake is lost: after 10 has grown to 40, a wrong guess reports -10, since
    // the 30 on top was never reported.
    end(-CoinStart);
    UpdateText();
    HideDelay(1.5f);
    return;
  }
  CoinWins *= fMultiply;
  // SelectCount already includes this guess: with a maximum of 5, guesses 1 to 4 go on and the
  // fifth ends the gamble. Input stays off until CardMoveAnimationEnd.
  if (SelectCount < SelectCountMax) {
    UpdateText();
    play("Move");
    return;
  }
  end(CoinWins - CoinStart);
  UpdateText();
  HideDelay(1.5f);
}

void UIDoubleGame::CardMoveAnimationEnd() {
  play("Normal");
  // Each card takes over its neighbour's face, oldest first, so a face is copied before it is
  // overwritten. The guessed card moves to the right, the deck card to the centre, and a new card
  // is drawn for the deck.
  for (std::size_t i = 0; i + 1 < CardsRight.size(); ++i)
    copyCard(CardsRight[i].get(), CardsRight[i + 1].get());
  copyCard(CardsRight.back().get(), CardCenter.get());
  copyCard(CardCenter.get(), CardDeck.get());
  const std::int32_t drawn = nextCard();
  if (CardDeck) CardDeck->SetSymbolNumber(drawn);
  // The new centre card must be face down before input is enabled, or the next guess would be on a
  // visible card.
  for (UICard* card : {CardCenter.get(), CardDeck.get()})
    if (card) card->SetSide(false);
  InputEnable(true);
  InShowResult = false;
}

void UIDoubleGame::InputEnable(bool bEnable) {
  InputEnabled = bEnable;
  for (auto& button : Buttons)
    if (button) button->interactable = bEnable;
}

void UIDoubleGame::UpdateText() {
  const lumora::Culture& culture = engine().culture();
  auto amount = [&](float v) { return culture.format(static_cast<double>(v), "#,##0.0"); };
  if (Title) Title->setText("Win <color=yellow>" + amount(CoinWins) + "</color> Credits");
  // After the last guess there is nothing left to offer, so both offers are blank.
  const bool last = SelectCount == SelectCountMax;
  if (DoubleText)
    DoubleText->setText(
        last ? "" : "Double to \n<color=yellow>" + amount(2 * CoinWins) + "</color> credits");
  if (QuadText)
    QuadText->setText(
        last ? "" : "Quadruple to \n<color=yellow>" + amount(4 * CoinWins) + "</color> credits");
}

void UIDoubleGame::HideDelay(float fDelay) {
  startSequence(hideAfter(fDelay));
}

lumora::Sequence UIDoubleGame::hideAfter(float fDelay) {
  if (fDelay > 0.01f) co_await lumora::seconds(fDelay);
  play("Hide");
}

void UIDoubleGame::Hide() {
  object().setShown(false);
  uiStateChanged.raise(0);
}

// With an animator this only starts the state. Without one, names other than "Move" and "Hide" do
// nothing.
void UIDoubleGame::play(const char* state) {
  if (lumora::Animator* a = animator.get()) {
    a->play(state);
    return;
  }
  // Without an animator the states' end events are called at once.
  const std::string name = state;
  if (name == "Move")
    CardMoveAnimationEnd();
  else if (name == "Hide")
    Hide();
}

void UIDoubleGame::onFrame() {
  if (!InputEnabled) return;
  const double t = engine().time().gameTime;
  // A triangle wave with a period of one second: brightness is 0.5 at t = 0, 0.75 at t = 0.5 and
  // 0.5 again at t = 1.
  const float c = static_cast<float>((1 - std::abs(std::fmod(2 * t, 2.0) - 1)) * 0.25 + 0.5);
  for (lumora::Image* image : {DoubleBackground.get(), QuadBackground.get()})
    if (image) image->color = {c, c, c, 1};
}

}  // namespace Kiro
