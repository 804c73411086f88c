/*
 * Builds the memory-match panel as a tree of UI objects and hands the pieces to one
 * MemoryMatchGame component, which runs the play; the code here only lays out and connects.
 * addMemoryMatchPanel does that work under a parent the caller gives, and buildMemoryMatchDemo
 * wraps it in a canvas with balance labels and a back key. The reward showers travel as templates:
 * rewardBurst stores a build function with its settings, and an object built from it fires through
 * BurstOnce.
 */
#include "scenes/memory_match_panel.h"

#include <fmt/format.h>

#include <memory>

#include "engine/effects/particles.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_rect.h"
#include "lobby/diamond_counter.h"
#include "minigames/memory/memory_match_game.h"
#include "scenes/minigame_scene_parts.h"

namespace lumora {

namespace {

using namespace minigame_scenes;

const Color kGold = Color::rgba8(255, 209, 102);
const Color kBackdrop = Color::rgba8(28, 22, 60);
// File stems under sprites/kit: "cherry" becomes "sprites/kit/cherry.svg". Nine pictures serve the
// 18 cards, two cards to a picture, so a change here has to keep step with kCards.
constexpr const char* kSymbols[] = {"cherry", "bell",  "crown", "diamond", "emerald",
                                    "grape",  "lemon", "melon", "seven"};

// Bursts once on its first frame: the shower of a reward.
class BurstOnce : public Component {
 public:
  int count = 40;

  // The emitter is looked up on the first frame rather than when this is added, so count may still
  // be set after addComponent, as rewardBurst does. Without an emitter on the object nothing
  // happens.
  void onFirstFrame() override {
    if (auto* emitter = getComponent<ParticleEmitter>()) emitter->burst(count);
  }
};

// The build function captures picture as a bare pointer, so the string must outlive the template;
// the callers pass literals.
std::shared_ptr<const Template> rewardBurst(const char* name, const char* picture, int count) {
  auto tmpl = std::make_shared<Template>();
  tmpl->name = name;
  tmpl->build = [picture, count](SceneObject& root) {
    root.addComponent<UiRect>().size = {10, 10};
    ParticleEmitter& shower = root.addComponent<ParticleEmitter>();
    shower.space = ParticleSpace::Canvas;
    shower.sprite = picture;
    shower.size = 54;
    shower.lifetime = 1.2f;
    shower.speedMin = 350;
    shower.speedMax = 800;
    shower.direction = 90;
    shower.spread = 140;
    // The pull is against the upward throw: a particle rising at 800 stops after 800 / 1100, about
    // 0.73 s, and is falling again before its 1.2 s are over.
    shower.gravity = {0, -1100};
    shower.spinMax = 240;
    root.addComponent<BurstOnce>().count = count;
  };
  return tmpl;
}

// Starts with an empty text for the game to fill, and lets presses pass through to what lies
// beneath.
TextLabel& statusLine(Scene& scene, SceneObject* parent, const char* name, Vec2 at) {
  TextLabel& line = ui::label(scene, parent, name, at, {460, 50}, "", 34);
  line.raycastTarget = false;
  return line;
}

// Shows the coin balance as stored, for a scene without the lobby's label.
class StoredCoins : public Component {
 public:
  Ref<TextLabel> label;

  // Reads the stored value anew on each frame, so a win shows without the game having to tell this
  // label. A balance not stored yet counts as 0.
  void onFrame() override {
    if (label)
      label->setText(engine().culture().format(engine().prefs().getInt("Credit", 0), "N0"));
  }
};

}  // namespace

MemoryMatchGame& addMemoryMatchPanel(Scene& scene, SceneObject* parent, Vec2 position) {
  loadMinigameSounds(scene.engine());
  Image& frame = ui::panel(scene, parent, "MemoryMatchPanel", position, {1500, 960}, Color::white(),
                           "minigames/panel.svg");
  SceneObject* panel = &frame.object();
  MemoryMatchGame& game = panel->addComponent<MemoryMatchGame>();

  TextLabel& title =
      ui::label(scene, panel, "MemoryTitle", {0, 410}, {1000, 80}, "Memory Match", 60, kGold);
  title.bold = true;
  game.triesRemainingText = &statusLine(scene, panel, "MemoryTries", {-470, 335});
  game.cooldownText = &statusLine(scene, panel, "MemoryCooldown", {0, 335});
  game.attemptsText = &statusLine(scene, panel, "MemoryAttempts", {470, 335});

  SceneObject& cards = ui::rect(scene, panel, "MemoryCards", {0, -20}, {1200, 650});
  for (int i = 0; i < MemoryMatchGame::kCards; ++i) {
    // Six columns, filled row by row. Card 7 gets column 1 and row 1, so it sits at x = -475 + 190
    // = -285 and y = 215 - 215 = 0. The steps leave gaps of 30 across and 15 down between cards of
    // 160 by 200.
    const int column = i % 6, row = i / 6;
    Button& card = ui::button(
        scene, &cards, fmt::format("MemoryCard{}", i),
        {-475 + 190.0f * static_cast<float>(column), 215 - 215.0f * static_cast<float>(row)},
        {160, 200}, "", Color::white(), "sprites/kit/card_back.svg");
    card.object().getComponent<Image>()->preserveAspect = true;
    // Pushed in creation order, so cardButtons[i] is the object named MemoryCard followed by i.
    game.cardButtons.push_back(&card);
  }
  // The cards share one parent, so hiding or showing it deals with the whole grid at once. It
  // starts hidden.
  cards.setShown(false);
  game.gamePanel = &cards;
  for (const char* symbol : kSymbols)
    game.cardSymbols.push_back(fmt::format("sprites/kit/{}.svg", symbol));
  game.cardBack = "sprites/kit/card_back.svg";

  TextLabel& result =
      ui::label(scene, panel, "MemoryResult", {0, -370}, {1300, 56}, "Find the pairs!", 40, kGold);
  result.raycastTarget = false;
  game.resultText = &result;
  Button& play = ui::button(scene, panel, "MemoryPlay", {0, -432}, {360, 84}, "Play",
                            Color::white(), "minigames/button_green.svg");
  game.playButton = &play;
  // Needs ui::button to keep its caption in a child named "Label".
  game.playButtonText = play.object().findChild("Label")->getComponent<TextLabel>();
  // Sits just right of the play button: the button ends at x = 180 and the dot begins at 195.
  Image& ready = ui::panel(scene, panel, "MemoryReady", {215, -432}, {40, 40}, Color::white(),
                           "minigames/dot.svg");
  ready.raycastTarget = false;
  game.gameAvailableIndicator = &ready;

  Image& reward = ui::panel(scene, panel, "MemoryReward", {0, -20}, {320, 320}, Color::white(),
                            "sprites/gem.svg");
  reward.preserveAspect = true;
  reward.raycastTarget = false;
  game.rewardImage = &reward;
  game.diamondSprite = "sprites/gem.svg";
  game.coinSprite = "sprites/coin.svg";
  game.bonusSprite = "sprites/kit/crown.svg";

  Engine& engine = scene.engine();
  game.audioSource = &scene.createObject("MemorySound", panel).addComponent<SoundSource>();
  game.matchSound = clip(engine, "memory_match");
  game.diamondSound = clip(engine, "memory_diamond");
  game.coinSound = clip(engine, "coin");
  game.bonusSound = clip(engine, "memory_bonus");
  // The centre of the card grid and of the reward picture, so a shower without a place of its own
  // starts there.
  game.defaultParticlePosition = {0, -20, 0};
  game.diamondParticles = rewardBurst("DiamondShower", "sprites/gem.svg", 30);
  game.coinParticles = rewardBurst("CoinShower", "sprites/coin.svg", 40);
  game.bonusParticles = rewardBurst("BonusShower", "sprites/kit/crown.svg", 60);
  return game;
}

void buildMemoryMatchDemo(Scene& scene) {
  Image& root = ui::panel(scene, nullptr, "Canvas", {0, 0}, {0, 0}, kBackdrop);
  // Anchors on opposite corners together with a zero size make the canvas fill its whole parent.
  root.object().getComponent<UiRect>()->anchorMin = {0, 0};
  root.object().getComponent<UiRect>()->anchorMax = {1, 1};
  root.raycastTarget = false;
  SceneObject* canvas = &root.object();

  ui::panel(scene, canvas, "DiamondIcon", {-820, 500}, {56, 56}, Color::white(), "sprites/gem.svg");
  TextLabel& gems = ui::label(scene, canvas, "DiamondText", {-690, 500}, {200, 60}, "0", 44);
  gems.alignment = TextAlign::Left;
  ui::panel(scene, canvas, "CoinIcon", {-480, 500}, {56, 56}, Color::white(), "sprites/coin.svg");
  TextLabel& coins = ui::label(scene, canvas, "CoinText", {-320, 500}, {260, 60}, "0", 44);
  coins.alignment = TextAlign::Left;
  coins.object().addComponent<StoredCoins>().label = &coins;
  // Gives the scene a counter tied to the label above, so the panel has one to find and need not
  // make its own.
  scene.createObject("DiamondCounter", canvas).addComponent<DiamondCounter>()._diamondText = &gems;

  addMemoryMatchPanel(scene, canvas, {0, -30});
  scene.createObject("BackKey", canvas).addComponent<BackKeyLoads>().sceneName = kLobbyName;
}

}  // namespace lumora
