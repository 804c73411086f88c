/*
 * Declares the object that answers console requests: a request enters through handle() and comes
 * back as a WebReply. The page methods share one ConsoleStore, one settings copy and two failure
 * limiters. Most also take a Visit, while signInPage and signIn do without one, as they must work
 * before there is a session.
 */
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "backend/console_store.h"
#include "backend/rate_limiter.h"
#include "backend/service.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "server/metrics.h"
#include "server/server_settings.h"
#include "server/web_routes.h"

namespace lumora::server {

// The operator console: pages under /console for the people who run the
// game. Users sign in to a session cookie; every change is checked against
// the session's CSRF token and the user's role on the server, and written
// to the audit log.
class Console {
 public:
  static constexpr const char* kCookie = "lumora_console";

  // The database, service, metrics, clock and log are kept by reference, so they must outlive the
  // Console; the settings are kept by value.
  Console(backend::Database& db, backend::Service& service, Metrics& metrics,
          ConsoleSettings settings, const Clock& clock, Logger& log);

  // Static, so a path can be tested without a Console at hand.
  static bool owns(const std::string& path);
  WebReply handle(const WebRequest& request);

 private:
  // Only declared here, which is enough because the methods below take it by reference.
  struct Visit;

  WebReply route(const WebRequest& request);
  WebReply signInPage(int status, const std::string& error);
  WebReply signIn(const WebRequest& request);
  WebReply signOut(const Visit& visit);
  WebReply dashboard(const Visit& visit);
  WebReply players(const Visit& visit, const WebRequest& request);
  WebReply player(const Visit& visit, const WebRequest& request, const std::string& id);
  WebReply playerChange(const Visit& visit, const std::string& id, const std::string& action);
  WebReply exportPlayer(const Visit& visit, const std::string& id);
  WebReply deletePage(const Visit& visit, const std::string& id, const std::string& error);
  WebReply deletePlayer(const Visit& visit, const std::string& id, const std::string& confirmation);
  WebReply leaderboards(const Visit& visit, const WebRequest& request);
  WebReply purchases(const Visit& visit, const WebRequest& request);
  WebReply auditLog(const Visit& visit, const WebRequest& request);
  WebReply push(const Visit& visit, const WebRequest& request, const std::string& notice,
                const std::string& error);
  WebReply sendPush(const Visit& visit, const WebRequest& request);

  std::string layout(const Visit& visit, const std::string& active, const std::string& title,
                     const std::string& content) const;
  const std::string& dummyHash();
  std::int64_t now() const;

  backend::Database& db_;
  backend::Service& service_;
  // Members are initialized in declaration order, so db_ is already bound when store_ is built.
  backend::ConsoleStore store_;
  Metrics& metrics_;
  ConsoleSettings settings_;
  const Clock& clock_;
  Logger& log_;
  backend::RateLimiter failuresByName_;
  backend::RateLimiter failuresByAddress_;
  // A once_flag can be neither copied nor moved, so a Console stays where it was constructed.
  std::once_flag dummyOnce_;
  std::string dummyHash_;
};

}  // namespace lumora::server
