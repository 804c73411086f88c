/*
 * Adds, removes and lists console users directly in the database, for someone at a shell.
 * Arguments are parsed first, then the database is opened and migrated, and a ConsoleStore does
 * the work. Results go to standard output with status 0; refusals and exceptions end in refuse(),
 * which writes to standard error and yields status 2.
 */
#include "server/console/console_user_command.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "backend/console_store.h"
#include "backend/crypto.h"
#include "backend/database.h"
#include "backend/migrations.h"
#include "server/server_settings.h"

namespace lumora::server {
namespace {

constexpr std::size_t kShortestPassword = 10;
constexpr std::size_t kLongestPassword = 256;
// The parentheses fail plainName(), so no user added here can share this actor's name.
constexpr const char* kActor = "(command line)";

// Returns the exit status so that callers can write "return refuse(...)". Line breaks become
// spaces, which keeps a multi-line exception text on one line of output.
int refuse(const std::string& message) {
  std::string line = message;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "lumora-server console-user: %s\n", line.c_str());
  return 2;
}

// The cast matters: isalnum is undefined for negative values, which a plain char holding a
// non-ASCII byte may have.
bool plainName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
           c == '@';
  });
}

std::int64_t nowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// False means nothing could be read. An empty line is still a success, and so is a last line
// without a newline; "secret\r\n" gives "secret".
bool readLine(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// With echo off on a terminal; the terminal is restored whatever happens.
bool readHidden(const char* prompt, std::string& line) {
  // Prompts go to standard error, so redirected standard output holds just the result.
  std::fprintf(stderr, "%s", prompt);
  std::fflush(stderr);
  termios saved{};
  bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    // Only echo is cleared; line mode stays, so backspace still works while typing.
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // TCSAFLUSH also drops unread terminal input, so keys pressed before the prompt don't slip
    // into the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  bool ok = readLine(line);
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The Enter key was not echoed either, so the cursor has to be moved to a new line here.
  std::fprintf(stderr, "\n");
  return ok;
}

// From the terminal, asked twice; otherwise the first line of stdin.
std::optional<std::string> readPassword(const std::string& name, std::string& why) {
  // Whenever nullopt is returned, why has been set for the caller to print.
  std::string password;
  if (isatty(STDIN_FILENO)) {
    std::string again;
    if (!readHidden(fmt::format("Password for {}: ", name).c_str(), password) ||
        !readHidden("Again: ", again)) {
      why = "no password given";
      return std::nullopt;
    }
    if (password != again) {
      why = "the two passwords differ";
      return std::nullopt;
    }
  } else if (!readLine(password)) {
    why = "no password on standard input";
    return std::nullopt;
  }
  // Both bounds are inclusive: sizes 10 and 256 pass, 9 and 257 are refused. Piped passwords are
  // checked here too.
  if (password.size() < kShortestPassword) {
    why = fmt::format("the password needs at least {} characters", kShortestPassword);
    return std::nullopt;
  }
  if (password.size() > kLongestPassword) {
    why = fmt::format("the password may have at most {} bytes", kLongestPassword);
    return std::nullopt;
  }
  return password;
}

}  // namespace

int runConsoleUserCommand(int argc, char** argv) {
  CLI::App app{
      "Manages the people who may sign in to the operator console at /console. The password of "
      "a new user is read from the terminal without echo, or as one line from standard input "
      "when that is not a terminal; never from the command line.",
      "lumora-server console-user"};
  // Exactly one subcommand must be given, so once add and remove are ruled out below, it is list.
  app.require_subcommand(1);
  // The options write into these strings during parse(), so they must live until then. Subcommands
  // can share them because one runs at a time.
  std::string database, configFile, name, roleText;
  auto dbOption = [&](CLI::App* sub) {
    sub->add_option("--database", database, "SQLite file, or postgresql://USER@HOST:PORT/NAME")
        ->required();
  };
  CLI::App* add = app.add_subcommand("add", "Adds a user with a role");
  add->add_option("NAME", name, "Sign-in name: letters, digits, '_', '-', '.', '@'")->required();
  add->add_option("--role", roleText,
                  "viewer (reads), support (also changes and deletes "
                  "players) or admin (also sends push messages)")
      ->required();
  add->add_option("--config", configFile, "settings file whose passwordHash cost to use");
  dbOption(add);
  CLI::App* remove = app.add_subcommand("remove", "Removes a user and ends their sessions");
  remove->add_option("NAME", name, "Sign-in name")->required();
  dbOption(remove);
  CLI::App* list = app.add_subcommand("list", "Lists the users and their roles");
  dbOption(list);
  // The help exceptions derive from ParseError, so they are caught first; otherwise asking for
  // help would be reported as a refusal with status 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return refuse(e.what());
  }

  try {
    if (add->parsed()) {
      // Checked for add alone, before the database is opened; remove takes the name as given.
      if (!plainName(name))
        return refuse(fmt::format(
            "'{}' is not a usable name: 1 to 64 letters, digits, '_', '-', '.' or '@'", name));
      std::optional<backend::ConsoleRole> role = backend::parseRole(roleText);
      if (!role)
        return refuse(fmt::format("--role must be viewer, support or admin, not '{}'", roleText));
      backend::PasswordCost cost = backend::interactivePasswordCost();
      // The settings file replaces the default cost, and is read before the password is asked for.
      if (!configFile.empty()) cost = loadServerSettings(configFile).service.passwordCost;
      auto db = backend::openDatabase(database, 1);
      backend::migrate(*db);
      backend::ConsoleStore store(*db);
      // Looking now spares the user from typing a password for a name that is already taken.
      if (store.user(name)) return refuse(fmt::format("there is already a user named {}", name));
      std::string why;
      std::optional<std::string> password = readPassword(name, why);
      if (!password) return refuse(why);
      // The result still counts despite the earlier lookup: another process may have added the
      // name while the password was being typed. The store receives the hash, not the password.
      if (!store.addUser({name, *role, backend::hashPassword(*password, cost)}, kActor,
                         nowMicros()))
        return refuse(fmt::format("there is already a user named {}", name));
      std::printf("added %s (%s)\n", name.c_str(), backend::roleName(*role));
      return 0;
    }
    // Reached for remove and list, since every path through add returns. Even list migrates before
    // it reads.
    auto db = backend::openDatabase(database, 1);
    backend::migrate(*db);
    backend::ConsoleStore store(*db);
    if (remove->parsed()) {
      if (!store.removeUser(name, kActor, nowMicros()))
        return refuse(fmt::format("there is no user named {}", name));
      std::printf("removed %s\n", name.c_str());
      return 0;
    }
    // One user per line, name and role parted by a tab; with no users it prints nothing and still
    // succeeds.
    for (const backend::ConsoleUser& user : store.users())
      std::printf("%s\t%s\n", user.name.c_str(), backend::roleName(user.role));
    return 0;
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
}

}  // namespace lumora::server
