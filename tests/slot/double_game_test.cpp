/*
 * Plays the double-or-quadruple card gamble in a small engine scene and checks its money, cards,
 * texts and timing. The fixture builds the dialog, its cards and its animator by hand, then
 * records what the game reports through gameEnded and uiStateChanged. A test opens a gamble with
 * the static Show, guesses through the button handlers and moves engine time forward, because
 * cards move and the dialog closes by animation events and delays. The amount reported at the end
 * is the change against the stake, not the total won.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "slot/ui_card.h"
#include "slot/ui_double_game.h"

namespace Kiro {
namespace {

using lumora::Image;
using lumora::SceneObject;
using lumora::TextLabel;

// Indexed by CardType, so the order must follow that enum; the card face test looks sprites up the
// same way.
const std::array<std::string, 4> kSuits = {"clover.svg", "heart.svg", "spade.svg", "diamond.svg"};

UICard& makeCard(lumora::Scene& s, SceneObject* parent, const std::string& name) {
  SceneObject& obj = s.createObject(name, parent);
  UICard& card = obj.addComponent<UICard>();
  card.Sprites = kSuits;
  SceneObject& front = s.createObject("Front", &obj);
  card.Front = &front.addComponent<Image>();
  card.IconCenter = &s.createObject("IconCenter", &front).addComponent<Image>();
  card.IconTopLeft = &s.createObject("IconTopLeft", &front).addComponent<Image>();
  card.IconBottomRight = &s.createObject("IconBottomRight", &front).addComponent<Image>();
  card.NumberTopLeft = &s.createObject("NumberTopLeft", &front).addComponent<TextLabel>();
  card.NumberBottomRight = &s.createObject("NumberBottomRight", &front).addComponent<TextLabel>();
  card.Back = &s.createObject("Back", &obj).addComponent<Image>();
  return card;
}

class DoubleGame : public ::testing::Test {
 protected:
  DoubleGame() : engine(options()) {
    // The instance is static and outlives a single test, so it is cleared before this fixture
    // builds its own scene.
    UIDoubleGame::instance.reset();
    engine.buildTable().add(100, "DoubleTest", [this](lumora::Scene& s) { build(s); });
    // Loading runs build, which sets game; the lines below would otherwise use a null pointer.
    EXPECT_TRUE(engine.loadSceneNow("DoubleTest"));
    // One frame runs before the handlers are attached, so whatever the game signals while starting
    // up is not recorded.
    engine.frame(1.0 / 60);
    game->gameEnded.add([this](float delta) { reported.push_back(delta); });
    game->uiStateChanged.add([this](int state) { uiState = state; });
  }
  static lumora::EngineOptions options() {
    lumora::EngineOptions o;
    o.logLevel = lumora::LogLevel::Off;
    o.seed = 5;
    return o;
  }

  void build(lumora::Scene& s) {
    SceneObject& obj = s.createObject("DoubleGame");
    // Placed off centre on purpose: Show has to bring the dialog to the origin, which the opening
    // test checks.
    obj.transform().setLocalPosition({300, 200, 0});
    game = &obj.addComponent<UIDoubleGame>();
    game->Dialog = &obj.addComponent<Image>();
    game->Title = &s.createObject("Title", &obj).addComponent<TextLabel>();
    game->DoubleText = &s.createObject("DoubleText", &obj).addComponent<TextLabel>();
    game->QuadText = &s.createObject("QuadText", &obj).addComponent<TextLabel>();
    game->DoubleBackground = &s.createObject("DoubleBackground", &obj).addComponent<Image>();
    game->QuadBackground = &s.createObject("QuadBackground", &obj).addComponent<Image>();
    game->CardDeck = &makeCard(s, &obj, "CardDeck");
    game->CardCenter = &makeCard(s, &obj, "CardCenter");
    for (int i = 0; i < 5; ++i)
      game->CardsRight[static_cast<std::size_t>(i)] =
          &makeCard(s, &obj, "CardRight" + std::to_string(i));
    for (const char* name : {"Red", "Black", "Take"})
      game->Buttons.emplace_back(s.createObject(name, &obj).addComponent<lumora::Button>());
    auto& anim = obj.addComponent<lumora::Animator>();
    anim.addState("Normal", 1.0f, true);
    anim.addState("Show", 0.2f);
    // Event times are fractions of the clip, so 1.0 fires at the end of the state: after 0.4 s for
    // Move and 0.2 s for Hide. Without these events the next card would not be dealt and the
    // dialog would not close.
    anim.addState("Move", 0.4f).clip.events.push_back({1.0f, "CardMoveAnimationEnd"});
    anim.addState("Hide", 0.2f).clip.events.push_back({1.0f, "Hide"});
    anim.addTransition("Show", "Normal").atEnd();
    game->animator = &anim;
  }

  // A right (or wrong) colour guess on the face-down card.
  void guessColour(bool right) {
    // Button 0 bets on red and 1 on black. For a black card, a right guess compares false with
    // true and presses 1; a wrong one compares false with false and presses 0.
    const bool red = UICard::isRedColor(game->CardCenter->Symbol);
    game->OnButtonDouble(red == right ? 0 : 1);
  }
  void guessSuit(bool right) {
    const int suit = static_cast<int>(game->CardCenter->Symbol);
    // The modulo keeps a wrong guess within the four suits: suit 3 becomes 0.
    game->OnButtonQuad(right ? suit : (suit + 1) % 4);
  }

  lumora::Engine engine;
  UIDoubleGame* game = nullptr;
  std::vector<float> reported;
  int uiState = -1;
};

TEST_F(DoubleGame, OpensHiddenCardsAndTheOffers) {
  EXPECT_FALSE(game->object().shownSelf()) << "hidden when created";
  UIDoubleGame::Show(100);
  EXPECT_TRUE(game->object().shownSelf());
  EXPECT_EQ(game->transform().localPosition(), (lumora::Vec3{0, 0, 0}));
  EXPECT_EQ(uiState, 1);
  EXPECT_EQ(game->animator->currentState(), "Show");
  EXPECT_EQ(game->Title->text, "Win <color=yellow>100.0</color> Credits");
  EXPECT_EQ(game->DoubleText->text, "Double to \n<color=yellow>200.0</color> credits");
  EXPECT_EQ(game->QuadText->text, "Quadruple to \n<color=yellow>400.0</color> credits");
  EXPECT_FALSE(game->CardCenter->FrontSide);
  EXPECT_FALSE(game->CardDeck->FrontSide);
  // Seven cards are dealt on opening: five on the right, one in the centre and one on the deck.
  // The index names the next card to deal.
  EXPECT_EQ(game->CardIndexInDeck, 7);
  // A set drops duplicates, so 52 entries mean that no card occurs twice.
  std::set<int> dealt(game->Deck.begin(), game->Deck.end());
  EXPECT_EQ(dealt.size(), 52u);
  EXPECT_EQ(game->CardsRight[0]->GetIndexof52(), game->Deck[0]);
  EXPECT_EQ(game->CardCenter->GetIndexof52(), game->Deck[5]);
  EXPECT_EQ(game->CardDeck->GetIndexof52(), game->Deck[6]);

  // A copy is needed, since the second Show shuffles the same vector again.
  const std::vector<int> first = game->Deck;
  UIDoubleGame::Show(100);
  EXPECT_NE(game->Deck, first) << "a fresh shuffle every gamble";
}

TEST_F(DoubleGame, ARightColourDoublesAndTakingReportsTheGain) {
  UIDoubleGame::Show(100);
  // Both indices are read before the guess, because the move hands the cards on: centre to the
  // right row, deck to centre.
  const int guessed = game->CardCenter->GetIndexof52();
  const int next = game->CardDeck->GetIndexof52();
  guessColour(true);
  EXPECT_FLOAT_EQ(game->CoinWins, 200);
  EXPECT_EQ(game->DoubleText->text, "Double to \n<color=yellow>400.0</color> credits");
  EXPECT_EQ(game->QuadText->text, "Quadruple to \n<color=yellow>800.0</color> credits");
  EXPECT_FALSE(game->Buttons[0]->interactable);
  // Pressed without letting time pass, so the first guess is still being resolved and SelectCount
  // must stay 1.
  guessColour(true);
  EXPECT_EQ(game->SelectCount, 1) << "no second guess while one is resolved";

  // Long enough for the guess to be resolved and the 0.4 s Move state to reach its end event.
  engine.advance(0.7);
  EXPECT_TRUE(game->CardCenter->FrontSide == false) << "the next card lies face down";
  EXPECT_EQ(game->CardsRight[4]->GetIndexof52(), guessed);
  EXPECT_EQ(game->CardCenter->GetIndexof52(), next);
  EXPECT_EQ(game->CardDeck->GetIndexof52(), game->Deck[7]);
  EXPECT_TRUE(game->Buttons[0]->interactable);
  EXPECT_FALSE(game->InShowResult);

  // The 200 won less the stake of 100 is reported as 100. The report comes at once, while hiding
  // still needs the 0.2 s Hide state.
  game->OnButtonTake();
  EXPECT_EQ(reported, (std::vector<float>{100}));
  engine.advance(0.3);
  EXPECT_FALSE(game->object().shownSelf());
  EXPECT_EQ(uiState, 0);
  game->OnButtonTake();
  EXPECT_EQ(reported.size(), 1u) << "a closed gamble reports nothing more";
}

TEST_F(DoubleGame, AWrongGuessLosesTheWholeAmount) {
  UIDoubleGame::Show(100);
  guessColour(false);
  // The loss is reported within the button call, before any time passes, and equals the stake.
  EXPECT_EQ(reported, (std::vector<float>{-100}));
  EXPECT_EQ(game->Title->text, "Win <color=yellow>0.0</color> Credits");
  game->OnButtonTake();
  EXPECT_EQ(reported.size(), 1u) << "the loss is reported once";
  engine.advance(0.3);
  EXPECT_TRUE(game->CardCenter->FrontSide) << "the face is shown";
  EXPECT_TRUE(game->object().shownSelf()) << "hidden only after 1.5 s";
  // Together with the 0.3 s above this makes 1.8 s, past the 1.5 s delay and the 0.2 s Hide state.
  engine.advance(1.5);
  EXPECT_FALSE(game->object().shownSelf());
  EXPECT_EQ(uiState, 0);
}

TEST_F(DoubleGame, FiveRightGuessesEndTheGambleByThemselves) {
  UIDoubleGame::Show(10);
  for (int i = 0; i < 5; ++i) {
    // Nothing may be reported before the fifth guess, as the player could still go on.
    ASSERT_TRUE(reported.empty());
    guessColour(true);
    engine.advance(0.7);
  }
  // Five doublings give 10 * 32 = 320, and taking off the stake of 10 leaves the reported 310.
  EXPECT_FLOAT_EQ(game->CoinWins, 320);
  EXPECT_EQ(reported, (std::vector<float>{310}));
  EXPECT_EQ(game->Title->text, "Win <color=yellow>320.0</color> Credits");
  EXPECT_EQ(game->DoubleText->text, "");
  EXPECT_EQ(game->QuadText->text, "");
  engine.advance(1.5);
  EXPECT_FALSE(game->object().shownSelf());
  // Seven cards from the opening plus one for each of the first four moves make 11; the fifth
  // guess needs no further card.
  EXPECT_LE(game->CardIndexInDeck, 11);
}

TEST_F(DoubleGame, AnEndedGambleStartsHidingOneAndAHalfSecondsAfterTheLastGuess) {
  // Both cases run on one game object, so the second also proves that a closed gamble can be
  // opened again.
  for (int right : {0, 5}) {  // a wrong first guess; five right ones
    SCOPED_TRACE(right);
    UIDoubleGame::Show(10);
    for (int i = 0; i < right; ++i) {
      guessColour(true);
      // No wait follows the last guess, so the times below are measured from that guess in both
      // cases.
      if (i < right - 1) engine.advance(0.7);
    }
    if (right == 0) guessColour(false);
    // The checks at 1.45 s and 1.55 s enclose the 1.5 s delay; the 0.3 s after that covers the
    // Hide state.
    engine.advance(1.45);
    EXPECT_TRUE(game->object().shownSelf());
    EXPECT_NE(game->animator->currentState(), "Hide");
    engine.advance(0.1);
    EXPECT_EQ(game->animator->currentState(), "Hide");
    engine.advance(0.3);
    EXPECT_FALSE(game->object().shownSelf());
    EXPECT_EQ(uiState, 0);
  }
}

TEST_F(DoubleGame, ASuitGuessQuadruples) {
  UIDoubleGame::Show(50);
  guessSuit(true);
  EXPECT_FLOAT_EQ(game->CoinWins, 200);
  engine.advance(0.7);
  guessSuit(false);
  // The 200 won in between is gone too, yet the report is -50, as only the stake had left the
  // balance.
  EXPECT_EQ(reported, (std::vector<float>{-50}));
}

TEST_F(DoubleGame, TheChoiceBackgroundsPulseWhileInputIsOn) {
  UIDoubleGame::Show(10);
  // Sixty frames cover one second. More than 20 different greys show a gradual change instead of a
  // switch between two colours.
  std::set<float> greys;
  for (int i = 0; i < 60; ++i) {
    engine.frame(1.0 / 60);
    const float c = game->DoubleBackground->color.r;
    EXPECT_GE(c, 0.5f - 1e-5f);
    EXPECT_LE(c, 0.75f + 1e-5f);
    EXPECT_EQ(game->QuadBackground->color, game->DoubleBackground->color);
    greys.insert(c);
  }
  EXPECT_GT(greys.size(), 20u);
  guessColour(true);
  const lumora::Color held = game->DoubleBackground->color;
  engine.frame(1.0 / 60);
  EXPECT_EQ(game->DoubleBackground->color, held) << "still while a guess is resolved";
}

struct Face {
  int index;
  const char* rank;
  bool red;
  CardType suit;
};

TEST_F(DoubleGame, CardFacesShowRankSuitAndColour) {
  UICard& card = *game->CardDeck;
  // An index is suit * 13 + rank: 36 is 2 * 13 + 10, the eleventh rank, J, of the third suit.
  for (const Face& f :
       {Face{13, "A", true, CardType::Heart}, Face{51, "K", true, CardType::Diamond},
        Face{36, "J", false, CardType::Spade}, Face{0, "A", false, CardType::Clover},
        Face{9, "10", false, CardType::Clover}}) {
    SCOPED_TRACE(f.index);
    card.SetSymbolNumber(f.index);
    EXPECT_EQ(card.Symbol, f.suit);
    EXPECT_EQ(card.GetIndexof52(), f.index);
    const lumora::Color colour = f.red ? lumora::Color{1, 0, 0, 1} : lumora::Color{0, 0, 0, 1};
    for (TextLabel* label : {card.NumberTopLeft.get(), card.NumberBottomRight.get()}) {
      EXPECT_EQ(label->text, f.rank);
      EXPECT_EQ(label->color, colour);
    }
    for (Image* icon :
         {card.IconCenter.get(), card.IconTopLeft.get(), card.IconBottomRight.get()}) {
      EXPECT_EQ(icon->sprite, kSuits[static_cast<std::size_t>(f.suit)]);
      EXPECT_EQ(icon->color, colour);
    }
  }
}

TEST_F(DoubleGame, AFlipTurnsEdgeOnAtHalfTimeSwapsTheSideAndTurnsBack) {
  UIDoubleGame::Show(10);
  UICard& card = *game->CardsRight[0];
  card.SetSide(true);
  card.Flip();
  // The second argument keeps the engine steps at 0.01 s, fine enough to stop just before the side
  // swaps at 0.3 s.
  engine.advance(0.29, 0.01);
  EXPECT_TRUE(card.FrontSide);
  EXPECT_TRUE(card.Front->object().shownSelf());
  // A quarter turn takes 0.3 s, so after 0.29 s the angle is 90 * 0.29 / 0.3 = 87 degrees.
  EXPECT_NEAR(card.transform().localRotation().y, 87, 1);
  engine.advance(0.02, 0.01);
  EXPECT_FALSE(card.FrontSide);
  EXPECT_TRUE(card.Back->object().shownSelf());
  EXPECT_FALSE(card.Front->object().shownSelf());
  card.Flip();
  // A restart would set the age back to 0.
  EXPECT_GT(card.FlippingAge, 0.29f) << "a flip under way is not restarted";
  // The flip has now run for 0.66 s, past its full 0.6 s, and the angle must be exactly 0 so that
  // no tilt remains.
  engine.advance(0.35, 0.01);
  EXPECT_FALSE(card.InFlipping);
  EXPECT_EQ(card.transform().localRotation().y, 0);
  EXPECT_FALSE(card.FrontSide);
}

}  // namespace
}  // namespace Kiro
