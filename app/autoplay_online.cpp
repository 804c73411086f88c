#include "app/autoplay_online.h"

#include <memory>
#include <string>

#include "app/autoplay.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "online/backend_controller.h"
#include "online/leaderboard_rows.h"

namespace lumora {

namespace {

constexpr const char* kBotPassword = "bot-password-1";

// The bot's account: its number is drawn from the seeded generator when
// first needed, so that a run with --seed N plays the same account again.
struct BotAccount {
  int number = -1;
  int get(Autoplay& bot) {
    if (number < 0) number = bot.pick(0, 1000000);
    return number;
  }
  std::string email(Autoplay& bot) { return "bot-" + std::to_string(get(bot)) + "@example.com"; }

  // A player waits for the answer to a press before pressing again.
  bool waiting = false;
  std::string messageWhenSent;
  double sentAt = 0;
};
using Account = std::shared_ptr<BotAccount>;

// The bot types by setting the field, as the panel's player would by keys.
void type(Autoplay& bot, const std::string& field, const std::string& text) {
  if (SceneObject* o = bot.engine().findObject(field))
    if (auto* input = o->getComponent<InputField>()) input->setText(text);
}

std::string message(Autoplay& bot) {
  SceneObject* o = bot.engine().findObject("MessageText");
  auto* label = o ? o->getComponent<TextLabel>() : nullptr;
  return label ? label->text : std::string();
}

bool loggedIn(Autoplay&) {
  return BackendController::HasLogedIn;
}

int boardRows(Autoplay& bot) {
  auto* board = bot.engine().findComponent<LeaderboardRows>();
  return board ? board->rowCount() : 0;
}

// The account exists already: registering was refused for it.
bool taken(Autoplay& bot) {
  const std::string text = message(bot);
  return text.find("already") != std::string::npos || text.find("in use") != std::string::npos;
}

// Still waiting for the answer to the last press: the message has not
// changed and the player is not logged in (or 15 s have passed).
bool waiting(Autoplay& bot, BotAccount& account) {
  if (!account.waiting) return false;
  const double waited = bot.engine().time().unscaledTime - account.sentAt;
  if (loggedIn(bot) || message(bot) != account.messageWhenSent || waited > 15)
    account.waiting = false;
  return account.waiting;
}

void send(Autoplay& bot, BotAccount& account, const std::string& button) {
  account.waiting = true;
  account.messageWhenSent = message(bot);
  account.sentAt = bot.engine().time().unscaledTime;
  bot.tap(button);
}

void addLoginPanel(Autoplay& bot, Account account) {
  bot.addScreen(
      {"login panel",
       [](Autoplay& b) { return b.shown("LoginPanel"); },
       {{"register the bot's account", 4,
         [account](Autoplay& b) { return !loggedIn(b) && !waiting(b, *account) && !taken(b); },
         [account](Autoplay& b) {
           std::string name = "bot" + std::to_string(account->get(b));
           b.note("registers " + account->email(b));
           type(b, "EmailInput", account->email(b));
           type(b, "PasswordInput", kBotPassword);
           type(b, "UsernameInput", name);
           send(b, *account, "RegisterButton");
         }},
        {"log in to the bot's account", 2,
         [account](Autoplay& b) { return !loggedIn(b) && !waiting(b, *account) && taken(b); },
         [account](Autoplay& b) {
           b.note("logs in as " + account->email(b));
           type(b, "EmailInput", account->email(b));
           type(b, "PasswordInput", kBotPassword);
           send(b, *account, "LoginButton");
         }},
        {"rename the bot", 1, loggedIn,
         [account](Autoplay& b) {
           std::string name =
               "Bot " + std::to_string(account->get(b)) + "-" + std::to_string(b.pick(1, 100));
           b.note("renames itself " + name);
           type(b, "UsernameInput", name);
           b.tap("UpdateUsernameButton");
         }},
        {"open the leaderboard", 3, loggedIn, [](Autoplay& b) { b.tap("PanelLeaderboardButton"); }},
        {"close the panel", 1, {}, [](Autoplay& b) { b.tap("CloseLoginPanel"); }}},
       0.3f,
       0.8f});
  bot.addObserver([](Autoplay& b) {
    if (b.shown("LoginPanel") && !loggedIn(b)) b.shot("login-panel");
  });
  // A player new to the game looks at the account corner before anything
  // else in the lobby, and once logged in at the boards; later the lobby's
  // own screen leads.
  constexpr int kPanelVisits = 3;
  struct Corner {
    int panelVisits = 0;  // until the bot has an account, a few times
    int boardVisits = 0;  // a player gives up on the boards after a few looks
  };
  auto boardsSeen = [](Autoplay& b) {
    return b.shots().count("leaderboard-coins") && b.shots().count("leaderboard-spins");
  };
  auto corner = std::make_shared<Corner>();
  bot.addScreen(
      {"account corner",
       [corner, boardsSeen](Autoplay& b) {
         if (!b.shown("AccountButton")) return false;
         // Not through a panel over the lobby.
         for (const char* panel : {"LoginPanel", "WelcomePanel", "SettingsPanel", "WheelPanel",
                                   "MemoryMatchPanel", "MissionsPanel", "DailyRewardPanel",
                                   "StatisticsPanel", "BackgroundPanel", "IconPanel", "ComingSoon"})
           if (b.shown(panel)) return false;
         return (!loggedIn(b) && corner->panelVisits < kPanelVisits) ||
                (loggedIn(b) && !boardsSeen(b) && corner->boardVisits < 20);
       },
       {{"open the account panel", 2,
         [corner](Autoplay& b) { return !loggedIn(b) && corner->panelVisits < kPanelVisits; },
         [corner](Autoplay& b) {
           ++corner->panelVisits;
           b.tap("AccountButton");
         }},
        {"open the leaderboard", 2, loggedIn,
         [corner](Autoplay& b) {
           ++corner->boardVisits;
           b.tap("LeaderboardButton");
         }}},
       0.3f,
       0.8f});
}

void addBoard(Autoplay& bot, const char* scene, const char* otherTab) {
  std::string name = scene;
  std::string tab = otherTab;
  bot.addScreen({std::string("board ") + scene,
                 [name](Autoplay& b) { return b.engine().activeSceneName() == name; },
                 {{"scroll down", 3, [](Autoplay& b) { return boardRows(b) > 0; },
                   [](Autoplay& b) { b.tap("ScrollDownButton"); }},
                  {"scroll up", 2, [](Autoplay& b) { return boardRows(b) > 0; },
                   [](Autoplay& b) { b.tap("ScrollUpButton"); }},
                  {"switch tabs", 2, {}, [tab](Autoplay& b) { b.tap(tab); }},
                  {"go back", 1, {}, [](Autoplay& b) { b.tap("BackButton"); }},
                  {"go back with the back key", 1, {}, [](Autoplay& b) { b.pressBack(); }}},
                 0.6f,
                 1.4f});
  // The shot waits a moment after the rows come, for the badges.
  auto rowsSince = std::make_shared<double>(-1);
  bot.addObserver([name, rowsSince](Autoplay& b) {
    bool rows = b.engine().activeSceneName() == name && boardRows(b) > 0;
    double now = b.engine().time().gameTime;
    if (!rows) {
      *rowsSince = -1;
    } else if (*rowsSince < 0) {
      *rowsSince = now;
    } else if (now - *rowsSince > 0.5) {
      b.shot(name == "Leaderboard" ? "leaderboard-coins" : "leaderboard-spins");
    }
  });
}

}  // namespace

void addOnlineScreens(Autoplay& bot) {
  addLoginPanel(bot, std::make_shared<BotAccount>());
  addBoard(bot, "Leaderboard", "SpinsTab");
  addBoard(bot, "LeaderboardSpin", "CoinsTab");
}

}  // namespace lumora
