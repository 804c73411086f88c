/*
 * Checks the balances kept by DiamondCounter, LobbyManager and two coin holder classes: how a
 * change reaches the store, the label, the listeners and the log. The store is the meeting point,
 * so tests write to it to play another screen and read it back to see what was saved. Each of
 * these classes also has a static pointer to its current instance, which outlives a scene; the
 * fixture clears these pointers after every test. Labels count toward a new balance over several
 * frames, so after a change they are compared once frames have run, while fields are compared at
 * once.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/widgets.h"
#include "lobby/data_manager.h"
#include "lobby/diamond_counter.h"
#include "lobby/lobby_manager.h"
#include "lobby_fixture.h"

namespace lumora::testing {
namespace {

class WalletTest : public LobbyFixture {
 protected:
  // A scene with a diamond label named as the counter looks it up.
  TextLabel* label = nullptr;
  // With counters at 0 the scene has a label but no counter, which leaves it to
  // DiamondCounter::Instance to make one.
  void diamondScene(int counters) {
    load([this, counters](Scene& s) {
      label = &s.createObject("DiamondText").addComponent<TextLabel>();
      for (int i = 0; i < counters; ++i)
        s.createObject("Counter" + std::to_string(i)).addComponent<DiamondCounter>();
    });
  }
  DiamondCounter& counter(int i) {
    return *engine.findObject("Counter" + std::to_string(i))->getComponent<DiamondCounter>();
  }
};

TEST_F(WalletTest, ANewPlayerHasFiveDiamondsAndNothingIsStoredUntilTheFirstChange) {
  diamondScene(1);
  DiamondCounter& c = DiamondCounter::Instance(engine);
  EXPECT_EQ(&c, &counter(0));
  EXPECT_EQ(c.Diamonds(), 5);
  EXPECT_EQ(label->text, "5");
  EXPECT_FALSE(engine.prefs().hasKey("PlayerDiamonds"));
  EXPECT_TRUE(logs.contains("DiamondCounter initialized with 5 diamonds"));

  int raised = 0;
  c.OnDiamondsChanged.add([&] { ++raised; });
  logs.clear();
  // Setting the value already held is no change: no event, no log line and still no stored key.
  c.Diamonds(5);
  EXPECT_EQ(raised, 0);
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_FALSE(engine.prefs().hasKey("PlayerDiamonds"));

  c.Diamonds(12);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(engine.prefs().getInt("PlayerDiamonds"), 12);
  EXPECT_TRUE(logs.contains("Changing diamonds from 5 to 12"));
}

TEST_F(WalletTest, SpendingAndAddingRefuseWhatTheBalanceOrTheAmountDoesNotAllow) {
  struct Case {
    const char* name;
    int start;
    bool spend;
    int amount;
    bool taken;
    int after;
    const char* warning;  // empty: no warning
  };
  // Refusals come in two kinds: an amount of zero or less logs a warning, while a price above the
  // balance is turned down quietly. Each refusal must leave count, store and event untouched.
  const std::vector<Case> cases = {
      {"spend all", 10, true, 10, true, 0, ""},
      {"spend more than held", 9, true, 10, false, 9, ""},
      {"spend zero", 9, true, 0, false, 9, "Attempted to spend invalid amount: 0"},
      {"spend negative", 9, true, -3, false, 9, "Attempted to spend invalid amount: -3"},
      {"add zero", 9, false, 0, false, 9, "Attempted to add invalid amount: 0"},
      {"add negative", 9, false, -4, false, 9, "Attempted to add invalid amount: -4"},
      {"add", 9, false, 4, true, 13, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    engine.prefs().setInt("PlayerDiamonds", k.start);
    // Lets go of the previous case's counter, so that the shared one is the new scene's, which has
    // read this case's start.
    DiamondCounter::_instance.reset();
    diamondScene(1);
    DiamondCounter& c = DiamondCounter::Instance(engine);
    int raised = 0;
    c.OnDiamondsChanged.add([&] { ++raised; });
    logs.clear();
    if (k.spend) {
      EXPECT_EQ(c.SpendDiamonds(k.amount), k.taken);
    } else {
      c.AddDiamonds(k.amount);
    }
    EXPECT_EQ(c.Diamonds(), k.after);
    EXPECT_EQ(engine.prefs().getInt("PlayerDiamonds"), k.after);
    EXPECT_EQ(raised, k.taken ? 1 : 0);
    if (k.taken) {
      EXPECT_EQ(durableInt("PlayerDiamonds"), k.after);
    }
    EXPECT_EQ(logs.count(LogLevel::Warning), *k.warning ? 1 : 0);
    if (*k.warning) {
      EXPECT_TRUE(logs.contains(LogLevel::Warning, k.warning));
    }
    if (!k.taken) {
      EXPECT_FALSE(logs.contains("Changing diamonds"));
    }
  }
}

TEST_F(WalletTest, ASecondCounterInTheSceneStaysInertAndNeverOverwritesTheStoredBalance) {
  engine.prefs().setInt("PlayerDiamonds", 40);
  diamondScene(2);
  DiamondCounter& first = counter(0);
  DiamondCounter& second = counter(1);
  EXPECT_EQ(&DiamondCounter::Instance(engine), &first);
  EXPECT_FALSE(second._isInitialized);
  EXPECT_EQ(second.Diamonds(), 0);
  EXPECT_EQ(logs.lines().size(), 2u);  // the scene going live and the first counter only

  first.Diamonds(41);
  // A value placed behind the setter would show up in the store if the second counter saved on
  // quitting; 41 must remain.
  second._diamondCount = 999;
  engine.quit();
  engine.frame(1.0 / 60);
  EXPECT_EQ(engine.prefs().getInt("PlayerDiamonds"), 41);
}

TEST_F(WalletTest, TheCountUpShowsRisingTruncatedFiguresAndEndsOnTheTargetExactly) {
  engine.prefs().setInt("PlayerDiamonds", 0);
  diamondScene(1);
  DiamondCounter& c = DiamondCounter::Instance(engine);
  // The count-up takes its first step inside the setter, before the next frame, so a frame must
  // have run to give it a frame time of 1/60.
  step();
  c.Diamonds(1000);
  std::vector<int> shown{std::stoi(label->text)};
  for (int i = 0; i < 40; ++i) {
    step();
    shown.push_back(std::stoi(label->text));
  }
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_GT(shown[1], 0);
  EXPECT_LT(shown[10], 1000);
  EXPECT_EQ(shown.back(), 1000);
  EXPECT_EQ(c._displayedCount, 1000);
  // 1000 × (1/60 / 0.5) = 33.33…, truncated.
  EXPECT_EQ(shown[0], 33);

  // A new target while counting is followed, down as well as up.
  c.Diamonds(1200);
  step(5);
  // Written past the setter, so the label ends on 700 only if the running count reads its target
  // anew as it goes.
  c._diamondCount = 700;
  step(40);
  EXPECT_EQ(label->text, "700");
}

TEST_F(WalletTest, TheSharedCounterIsFoundOrCreatedAndAFreshOneReadsTheKeyAfterASceneChange) {
  diamondScene(0);
  DiamondCounter& made = DiamondCounter::Instance(engine);
  EXPECT_NE(engine.findObject("DiamondCounter"), nullptr);
  EXPECT_EQ(made.Diamonds(), 5);
  made.AddDiamonds(3);
  EXPECT_EQ(&DiamondCounter::Instance(engine), &made);

  made._diamondCount = 20;  // unsaved until the scene goes
  ASSERT_TRUE(engine.loadScene("Empty"));
  // The old scene goes during this frame and its counter saves the 20. From here on, made must not
  // be used.
  step();
  EXPECT_EQ(engine.prefs().getInt("PlayerDiamonds"), 20);
  DiamondCounter& fresh = DiamondCounter::Instance(engine);
  EXPECT_NE(fresh.object().scene().name(), "TestScene");
  EXPECT_EQ(fresh.Diamonds(), 20);
}

TEST_F(WalletTest, AMissingDiamondLabelWarnsAtEveryRefreshWhileCountingGoesOn) {
  load([](Scene& s) { s.createObject("Counter0").addComponent<DiamondCounter>(); });
  DiamondCounter& c = DiamondCounter::Instance(engine);
  EXPECT_TRUE(logs.contains(LogLevel::Warning, "DiamondText reference is missing!"));
  c.AddDiamonds(2);
  // One warning from going live and one from the change; the missing label does not stop 5 + 2
  // from being stored.
  EXPECT_EQ(logs.count(LogLevel::Warning), 2);
  EXPECT_EQ(c.Diamonds(), 7);
  EXPECT_EQ(engine.prefs().getInt("PlayerDiamonds"), 7);
}

class LobbyWalletTest : public WalletTest {
 protected:
  void lobbyScene() {
    load([this](Scene& s) {
      SceneObject& o = s.createObject("Lobby");
      coins = &s.createObject("CoinText", &o).addComponent<TextLabel>();
      lobby = &o.addComponent<LobbyManager>();
      // Assigned after the component is added, so the lobby must not look at its label until the
      // builder is done; the tests expect the opening balance there without stepping a frame.
      lobby->coinstxt = coins;
    });
  }
  TextLabel* coins = nullptr;
  LobbyManager* lobby = nullptr;
};

TEST_F(LobbyWalletTest, AddCoinsStartsFromTheStoredBalanceSoCoinsOfOtherScreensAreKept) {
  engine.prefs().setInt("Credit", 500);
  lobbyScene();
  EXPECT_EQ(LobbyManager::instance.get(), lobby);
  EXPECT_EQ(coins->text, "500");
  EXPECT_TRUE(logs.contains("LobbyManager initialized. Player coins: 500"));

  engine.prefs().setInt("Credit", 800);  // another screen's write
  // 800 + 100 makes 900; adding to the 500 read at the start would give 600 and lose the other
  // screen's 300.
  lobby->AddCoins(100);
  EXPECT_EQ(lobby->totalCoins, 900);
  EXPECT_EQ(lobby->playerCoins, 900);
  EXPECT_EQ(LobbyManager::PlayerCoins, 900);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 900);
  EXPECT_EQ(durableInt("Credit"), 900);
  EXPECT_TRUE(logs.contains("Added 100 coins. Total: 900"));
  step(40);
  EXPECT_EQ(coins->text, "900");

  engine.prefs().setInt("Credit", 1234567);
  lobby->AddCoins(1);
  step(40);
  EXPECT_EQ(coins->text, "1,234,568");
  EXPECT_EQ(lobby->GetPlayerCoins(), 1234568);
  EXPECT_TRUE(logs.contains("GetPlayerCoins called. Current coins: 1234568"));
}

TEST_F(LobbyWalletTest, AddingNothingOrANegativeAmountChangesAndLogsNothing) {
  engine.prefs().setInt("Credit", 300);
  lobbyScene();
  engine.prefs().setInt("Credit", 800);
  logs.clear();
  lobby->AddCoins(0);
  lobby->AddCoins(-5);
  // Still the 300 from the start: a refused amount does not even bring in the newer 800.
  EXPECT_EQ(lobby->totalCoins, 300);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 800);
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(LobbyWalletTest, WithoutAStoredBalanceTheLobbyStartsAtZeroAndAMissingLabelIsReported) {
  load([this](Scene& s) { lobby = &s.createObject("Lobby").addComponent<LobbyManager>(); });
  EXPECT_EQ(lobby->totalCoins, 0);
  EXPECT_EQ(lobby->GetCoinsFromLobby(), 0);
  lobby->AddCoins(50);
  EXPECT_TRUE(logs.contains(LogLevel::Warning, "Coin text reference is missing!"));
  EXPECT_EQ(engine.prefs().getInt("Credit"), 50);
}

TEST_F(WalletTest, ASecondCounterChangesAndWritesNothingWhateverIsCalledOnIt) {
  engine.prefs().setInt("PlayerDiamonds", 40);
  diamondScene(2);
  DiamondCounter& first = counter(0);
  DiamondCounter& second = counter(1);
  int raised = 0;
  second.OnDiamondsChanged.add([&] { ++raised; });
  // The first counter's own start line contains "initialized", so it must go before the checks
  // below.
  logs.clear();
  second.Initialize();
  second.Diamonds(3);
  second.AddDiamonds(7);
  EXPECT_FALSE(second.SpendDiamonds(1));
  second.UpdateDisplay(false);
  EXPECT_EQ(first.Diamonds(), 40);
  EXPECT_EQ(engine.prefs().getInt("PlayerDiamonds"), 40);
  // The scene has one label, so a refresh by the second counter would overwrite the 40.
  EXPECT_EQ(label->text, "40");
  EXPECT_EQ(raised, 0);
  EXPECT_FALSE(logs.contains("Changing diamonds"));
  EXPECT_FALSE(logs.contains("initialized"));
}

TEST_F(WalletTest, BalancesNearTheIntMaximumStayAtTheTopInsteadOfWrapping) {
  engine.prefs().setInt("PlayerDiamonds", INT_MAX - 2);
  diamondScene(1);
  DiamondCounter& c = DiamondCounter::Instance(engine);
  // The sum would pass INT_MAX by 8.
  c.AddDiamonds(10);
  EXPECT_EQ(c.Diamonds(), INT_MAX);
  EXPECT_EQ(durableInt("PlayerDiamonds"), INT_MAX);

  load([](Scene& s) { s.createObject("Lobby").addComponent<LobbyManager>(); });
  // Set after the lobby went live, so the near-full balance reaches AddCoins from the store, not
  // from the lobby's fields.
  engine.prefs().setInt("Credit", INT_MAX - 5);
  LobbyManager::instance->AddCoins(100);
  EXPECT_EQ(LobbyManager::instance->totalCoins, INT_MAX);
  EXPECT_EQ(durableInt("Credit"), INT_MAX);
}

TEST_F(WalletTest, EachCoinHolderClassKeepsOneHolderAcrossScenesAndCopiesRemoveThemselves) {
  engine.prefs().setInt("Credit", 70);
  // DataManager and LobbyManager::DataManager are separate classes with separate Instance
  // pointers, so one holder of each must survive.
  auto holders = [](Scene& s) {
    s.createObject("Holder").addComponent<DataManager>();
    s.createObject("LobbyHolder").addComponent<LobbyManager::DataManager>();
  };
  load(holders);
  DataManager* first = DataManager::Instance.get();
  LobbyManager::DataManager* lobbyFirst = LobbyManager::DataManager::Instance.get();
  ASSERT_TRUE(first && lobbyFirst);
  EXPECT_EQ(first->PlayerCoins, 70);

  engine.prefs().setInt("Credit", 90);
  load(holders);
  // The second load brought a copy of each holder; this frame lets their removal finish before
  // they are counted.
  step();
  EXPECT_EQ(DataManager::Instance.get(), first);
  EXPECT_EQ(LobbyManager::DataManager::Instance.get(), lobbyFirst);
  EXPECT_EQ(engine.findComponents<DataManager>().size(), 1u);
  EXPECT_EQ(engine.findComponents<LobbyManager::DataManager>().size(), 1u);

  first->PlayerCoins = 75;
  // The store holds 90 by now; SaveCoins writes the field's 75 over it.
  first->SaveCoins();
  EXPECT_EQ(durableInt("Credit"), 75);
}

}  // namespace
}  // namespace lumora::testing
