/*
 * Serves the operators' console as HTML pages built from strings, with handle as the way in.
 * handle passes the request to route, which answers static files and sign-in without a session,
 * then finds the user behind the cookie, checks form token and role on a POST, and picks one
 * method. The page methods read from the store, the service or the metrics, join escaped fragments
 * and wrap them with layout, document and htmlReply. Methods that change a player pass the user's
 * name to the store and then tell the service to forget that player's sessions. Refusals are
 * thrown from wherever they arise and become pages in handle.
 */
#include "server/console/console.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backend/crypto.h"
#include "backend/time_text.h"
#include "engine/json_text.h"
#include "server/console/html.h"

namespace lumora::server {
namespace {

using backend::ConsoleRole;
using console::escape;
using console::timeText;
using console::urlEncode;

// The paged lists ask for one row more than they show. If that extra row arrives there is an older
// page, and it is dropped before drawing; so 51 rows mean 50 shown and a link. The player search
// has no pages and uses the number as a plain cap.
constexpr int kPageSize = 50;
// Smaller than kPageSize because one history can unfold into many purchase rows.
constexpr int kHistoriesPerPage = 25;
// A password longer than this is handled in signIn like an unknown name, so it is never compared
// with a stored hash.
constexpr std::size_t kMaxPasswordBytes = 256;
// Counted in bytes, not characters; shortened() may cut a little earlier to keep a character
// whole.
constexpr std::size_t kShownValueBytes = 400;
// The key of the player data in which purchases() looks for the history, stored as JSON text.
constexpr const char* kPurchaseKey = "purchase_history";

// A refusal shown as a page: the status and one sentence.
struct Refusal {
  // Refusal does not derive from std::exception, so handle needs a catch of its own for it. The
  // message is plain text: handle escapes it, and code that throws must not.
  int status;
  std::string message;
};

// The policy starts from nothing and admits styles, scripts, images and form targets of the same
// origin only. Inline scripts, inline styles and event attributes are therefore blocked by the
// browser, so page behaviour has to live in console.js and appearance in console.css.
void addSecurityHeaders(WebReply& reply) {
  reply.headers.emplace_back("Content-Security-Policy",
                             "default-src 'none'; style-src 'self'; script-src 'self'; "
                             "img-src 'self'; form-action 'self'; frame-ancestors 'none'; "
                             "base-uri 'none'");
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  reply.headers.emplace_back("X-Frame-Options", "DENY");
  reply.headers.emplace_back("Referrer-Policy", "no-referrer");
  // Pages show player data, so browsers and proxies are told to keep no copy. The static files do
  // not come through here and set a caching time instead.
  reply.headers.emplace_back("Cache-Control", "no-store");
}

// The common end of the HTML pages and redirects. Static files and the player export build their
// replies themselves, and the export has to add these headers on its own.
WebReply htmlReply(int status, std::string body) {
  WebReply reply{status, std::move(body), "text/html; charset=utf-8"};
  addSecurityHeaders(reply);
  return reply;
}

WebReply redirect(const std::string& location) {
  // A 303 makes the browser fetch the target with GET, so reloading after a form does not send the
  // change again. The location goes into the header as it is; callers pass fixed paths or an id
  // run through urlEncode.
  WebReply reply = htmlReply(303, "");
  reply.headers.emplace_back("Location", location);
  return reply;
}

// Escapes the title but inserts the body untouched, so whoever builds the body must already have
// escaped the values in it.
std::string document(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         escape(title) +
         " · Lumora console</title>"
         "<link rel=\"stylesheet\" href=\"/console/static/console.css\">"
         "<script src=\"/console/static/console.js\" defer></script></head><body>" +
         body + "</body></html>\n";
}

bool atLeast(ConsoleRole role, ConsoleRole needed) {
  // Compares the numeric values of the roles, so the enumerators must stay ordered from the least
  // to the most powerful. A new role has to be placed by rank, not appended.
  return static_cast<int>(role) >= static_cast<int>(needed);
}

// Player ids travel in paths: the alphabet the service gives them.
bool plainId(std::string_view id) {
  // Accepts 1 to 64 characters, such as "ab_12-c.3", and no slash, quote, space or line break.
  // exportPlayer puts the id into a header without escaping and relies on this, so widen the
  // alphabet with care. The cast matters because isalnum is undefined for negative char values.
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

bool isHexToken(std::string_view token) {
  // Matches what signIn issues: 32 random bytes written as 64 lowercase hex digits. Other cookie
  // values are dropped before they cost a hash or a query.
  return token.size() == 64 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string csrfOf(const std::string& token) {
  // Derives the form token from the session token, so nothing more has to be stored and it stays
  // the same for the whole session. The prefix makes it differ from the plain hash kept in the
  // session store; knowing that hash does not give the form token.
  return backend::sha256Hex("console-csrf:" + token);
}

// Empty parts are skipped, so leading, doubled and trailing slashes make no difference:
// "/console//push/" gives "console" and "push". Percent escapes are not decoded here.
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    if (slash != 0) parts.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// A missing key and an empty value look the same to the caller: both give an empty string.
std::string queryValue(const WebRequest& r, const char* name) {
  auto it = r.api.query.find(name);
  return it == r.api.query.end() ? "" : it->second;
}

// Pages count from zero. Missing, negative, non-numeric or overlong input falls back to the first
// page. Six digits at most keep std::stoi inside the range of int, and callers widen to 64 bits
// before multiplying by the page size.
int pageOf(const WebRequest& r) {
  std::string text = queryValue(r, "page");
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(text);
}

bool plainMonth(const std::string& m) {
  return m.size() == 7 && m[4] == '-' &&
         std::all_of(m.begin(), m.end(), [](char c) { return c == '-' || std::isdigit(c); }) &&
         m.substr(5) >= "01" && m.substr(5) <= "12";
}

std::string shortened(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[cut] is the first byte that would be dropped. While it is a continuation byte the cut
  // moves back: a two-byte letter after "a", cut at 2, falls away whole and leaves "a". The
  // ellipsis comes on top of the limit. Shorten before escaping, as player() does, or an HTML
  // entity could be cut in half.
  std::size_t cut = bytes;
  // Never split a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

// Takes the base as a raw URL and escapes it here, so callers must not write the ampersand as an
// entity. The base may already carry a query: "/console/audit" gets "?page=1", a leaderboard
// address gets "&page=1". The page is zero-based in links and shown one higher.
std::string pager(const std::string& base, int page, bool more) {
  std::string out = "<div class=\"pager\">";
  std::string join = base.find('?') == std::string::npos ? "?" : "&";
  if (page > 0)
    out +=
        "<a href=\"" + escape(base + join + "page=" + std::to_string(page - 1)) + "\">← Newer</a>";
  out += "<span class=\"muted\">Page " + std::to_string(page + 1) + "</span>";
  if (more)
    out +=
        "<a href=\"" + escape(base + join + "page=" + std::to_string(page + 1)) + "\">Older →</a>";
  return out + "</div>";
}

std::string tile(const std::string& label, const std::string& value) {
  return "<div class=\"tile\"><div class=\"value\">" + escape(value) +
         "</div><div class=\"label\">" + escape(label) + "</div></div>";
}

// Turns the code in the "done" query value into a fixed sentence. An unknown code gives a null
// pointer, which player() takes as no notice, so text from the address bar does not end up on the
// page.
const char* noticeText(const std::string& code) {
  if (code == "disabled") return "The account is disabled and its sessions have ended.";
  if (code == "enabled") return "The account is enabled again.";
  if (code == "sessions") return "The player's sessions have ended.";
  if (code == "deleted") return "The account and everything it owned have been deleted.";
  if (code == "sent") return "The push message was sent.";
  return nullptr;
}

}  // namespace

struct Console::Visit {
  // What one signed-in request carries along. route builds it after the session is found, and the
  // page methods get it by const reference. tokenHash names the session in the store, which
  // signOut needs to end it.
  backend::ConsoleUser user;
  std::string tokenHash;
  std::string csrf;
  // Filled by route for a POST, before the form token is checked; for a GET it stays empty.
  std::map<std::string, std::string> form;

  // Belongs in each form that posts from a signed-in page, because route refuses a POST whose
  // token is missing or different.
  std::string csrfField() const {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + escape(csrf) + "\">";
  }
  // A button that posts to `action`; only for users who may change things.
  std::string button(const std::string& action, const std::string& label,
                     const std::string& kind = "", const std::string& confirm = "") const {
    // Makes a whole form around one button, since a change must be a POST with the token. The
    // confirm text is a mere attribute of the form: nothing in the request tells the server
    // whether the question was asked or answered.
    std::string out =
        "<form class=\"inline change\" method=\"post\" action=\"" + escape(action) + "\"";
    if (!confirm.empty()) out += " data-confirm=\"" + escape(confirm) + "\"";
    out += ">" + csrfField() + "<button type=\"submit\"";
    if (!kind.empty()) out += " class=\"" + escape(kind) + "\"";
    return out + ">" + escape(label) + "</button></form>";
  }
};

Console::Console(backend::Database& db, backend::Service& service, Metrics& metrics,
                 ConsoleSettings settings, const Clock& clock, Logger& log)
    : db_(db),
      service_(service),
      store_(db),
      metrics_(metrics),
      settings_(settings),
      clock_(clock),
      log_(log),
      failuresByName_(db, "console_name", settings.signInFailuresPerName, settings.signInWindow,
                      clock),
      failuresByAddress_(db, "console_address", settings.signInFailuresPerAddress,
                         settings.signInWindow, clock) {}

// The slash in the second test keeps neighbours such as "/consoles" out, while "/console" by
// itself is still accepted.
bool Console::owns(const std::string& path) {
  return path == "/console" || path.starts_with("/console/");
}

// Microseconds since the clock's epoch, the unit in which session times, audit times and expiry
// are handed to the store.
std::int64_t Console::now() const {
  return backend::toMicros(clock_.utcNow());
}

const std::string& Console::dummyHash() {
  // Made on first use and then shared; call_once lets concurrent sign-ins wait for one hash
  // instead of each making its own. The password behind it is random and kept nowhere, and the
  // cost setting is the service's own, so checking against it takes comparable work to a real
  // check.
  std::call_once(dummyOnce_, [this] {
    dummyHash_ = backend::hashPassword(backend::randomHex(16), service_.settings().passwordCost);
  });
  return dummyHash_;
}

// Turns what route throws into a reply. A Refusal carries its own status and a sentence meant for
// the reader; other standard exceptions become a 500 whose page says little.
WebReply Console::handle(const WebRequest& request) {
  try {
    return route(request);
  } catch (const Refusal& refusal) {
    return htmlReply(refusal.status,
                     document("Refused", "<main><div class=\"error\">" + escape(refusal.message) +
                                             "</div><p><a href=\"/console/dashboard\">Back to "
                                             "the console</a></p></main>"));
  } catch (const std::exception& e) {
    // The same random reference goes into the log line and onto the page, so a report from a user
    // can be matched to its cause. The exception text stays in the log.
    std::string reference = backend::randomHex(6);
    log_.error(fmt::format("console {} {} failed (reference {}): {}", request.api.method,
                           request.api.path, reference, e.what()));
    return htmlReply(500, document("Error",
                                   "<main><div class=\"error\">The console had a "
                                   "problem (reference " +
                                       escape(reference) + ").</div></main>"));
  }
}

// The order of the checks carries meaning: static files and sign-in come before the session, the
// form token before all actions, and sign-out before the role check. A new action placed above one
// of these would run without it.
WebReply Console::route(const WebRequest& r) {
  const std::string& m = r.api.method;
  std::vector<std::string> p = segments(r.api.path);
  // p[0] is "console".
  if (p.size() == 3 && p[1] == "static") {
    // Served without a session because the sign-in page itself needs the style sheet and the
    // script.
    if (m != "GET") throw Refusal{405, "Only GET is served here."};
    WebReply reply;
    if (p[2] == "console.css") {
      reply = {200, console::kStyleSheet, "text/css; charset=utf-8"};
    } else if (p[2] == "console.js") {
      reply = {200, console::kScript, "text/javascript; charset=utf-8"};
    } else {
      throw Refusal{404, "There is no such page."};
    }
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Browsers may reuse these files for an hour, so after an update a page can run for that long
    // with the older style or script.
    reply.headers.emplace_back("Cache-Control", "max-age=3600");
    return reply;
  }
  if (p.size() == 2 && p[1] == "signin") {
    // Methods other than POST get the empty form. Someone already signed in sees it as well, as
    // the cookie has not been read yet.
    if (m == "POST") return signIn(r);
    return signInPage(200, "");
  }

  // Everything else needs a session.
  std::string token = console::cookieValue(r.cookie, kCookie);
  std::optional<backend::ConsoleUser> user;
  std::string tokenHash;
  if (isHexToken(token)) {
    // The store knows sessions by the hash of the token, so the cookie value is hashed before the
    // lookup. The current time goes along so that the store can judge expiry.
    tokenHash = backend::sha256Hex(token);
    user = store_.sessionUser(tokenHash, now());
  }
  if (!user) {
    // A GET can be repeated after sign-in, so it is sent there. A POST gets a refusal instead,
    // because a redirect would silently lose the form.
    if (m == "GET") return redirect("/console/signin");
    throw Refusal{403, "Please sign in again."};
  }
  Visit visit{*user, tokenHash, csrfOf(token), {}};

  if (m == "POST") {
    visit.form = console::parseForm(r.api.body);
    auto given = visit.form.find("csrf");
    // Compared in constant time, so the answer's delay does not hint at how many characters were
    // right. A missing field and a wrong one get the same reply.
    if (given == visit.form.end() || !backend::constantTimeEqual(given->second, visit.csrf))
      throw Refusal{403,
                    "The form has expired or did not come from this console. Reload the "
                    "page and try again."};
    // Stands before the role check so that a viewer, who may change nothing, can still sign out.
    if (p.size() == 2 && p[1] == "signout") return signOut(visit);
    if (!atLeast(visit.user.role, ConsoleRole::Support)) {
      log_.warning(fmt::format("console user {} ({}) tried {}", visit.user.name,
                               roleName(visit.user.role), r.api.path));
      throw Refusal{
          403, fmt::format("Your role ({}) may not change anything.", roleName(visit.user.role))};
    }
    if (p.size() == 4 && p[1] == "players" && plainId(p[2])) {
      // Export and delete have their own methods; other words go to playerChange, which refuses
      // the ones it does not know. An absent confirm field arrives as an empty string, which
      // cannot equal the id because plainId rejects empty ones, so nothing is deleted then.
      if (p[3] == "export") return exportPlayer(visit, p[2]);
      if (p[3] == "delete") return deletePlayer(visit, p[2], visit.form["confirm"]);
      return playerChange(visit, p[2], p[3]);
    }
    // Support gets this far, but sendPush asks for Admin itself.
    if (p.size() == 3 && p[1] == "push" && p[2] == "send") return sendPush(visit, r);
    throw Refusal{404, "There is no such action."};
  }
  if (m != "GET") throw Refusal{405, "Only GET and POST are served here."};
  if (p.size() == 1) return redirect("/console/dashboard");
  if (p.size() == 2) {
    if (p[1] == "dashboard") return dashboard(visit);
    if (p[1] == "players") return players(visit, r);
    if (p[1] == "leaderboards") return leaderboards(visit, r);
    if (p[1] == "purchases") return purchases(visit, r);
    if (p[1] == "audit") return auditLog(visit, r);
    // Empty notice and error mean a plain view; sendPush calls the same method with one of them
    // filled in.
    if (p[1] == "push") return push(visit, r, "", "");
  }
  if (p.size() == 3 && p[1] == "players" && plainId(p[2])) return player(visit, r, p[2]);
  if (p.size() == 4 && p[1] == "players" && plainId(p[2]) && p[3] == "delete") {
    // The gate above covers POST only, so this GET page needs its own check. Its text names the
    // viewer outright; a further role below Support would need a different sentence.
    if (!atLeast(visit.user.role, ConsoleRole::Support))
      throw Refusal{403, "Your role (viewer) may not delete accounts."};
    return deletePage(visit, p[2], "");
  }
  throw Refusal{404, "There is no such page."};
}

// active must equal one of the path words in kNav to highlight a tab, so the pages for a single
// player pass "players". The title is escaped here for the heading and again in document for the
// title tag; content goes in as finished HTML.
std::string Console::layout(const Visit& v, const std::string& active, const std::string& title,
                            const std::string& content) const {
  static const std::pair<const char*, const char*> kNav[] = {
      {"dashboard", "Dashboard"}, {"players", "Players"}, {"leaderboards", "Leaderboards"},
      {"purchases", "Purchases"}, {"audit", "Audit log"}, {"push", "Push inbox"}};
  std::string nav;
  for (const auto& [path, label] : kNav) {
    nav += std::string("<a href=\"/console/") + path + "\"" +
           (active == path ? " class=\"active\"" : "") + ">" + label + "</a>";
  }
  std::string body = "<header><span class=\"brand\">Lumora console</span><nav>" + nav +
                     "</nav><span class=\"who\"><span id=\"user\">" + escape(v.user.name) +
                     "</span><span class=\"role\" id=\"role\">" + roleName(v.user.role) +
                     "</span><form class=\"inline\" method=\"post\" action=\"/console/signout\">" +
                     v.csrfField() +
                     "<button type=\"submit\" class=\"quiet\" id=\"signout\">Sign out</button>"
                     "</form></span></header><main><h1>" +
                     escape(title) + "</h1>" + content + "</main>";
  return document(title, body);
}

// Calls document directly, because layout needs a signed-in user and a form token. The status
// comes from the caller: 200 for the empty form, 401 after a wrong password, 429 when blocked. The
// typed name is not filled in again.
WebReply Console::signInPage(int status, const std::string& error) {
  std::string body =
      "<main class=\"signin\"><div class=\"card\"><h1>Lumora console</h1>" +
      (error.empty() ? ""
                     : "<div class=\"error\" id=\"signin-error\">" + escape(error) + "</div>") +
      "<form method=\"post\" action=\"/console/signin\">"
      "<label for=\"name\">Name</label><input type=\"text\" id=\"name\" name=\"name\" "
      "autocomplete=\"username\" required autofocus>"
      "<label for=\"password\">Password</label><input type=\"password\" id=\"password\" "
      "name=\"password\" autocomplete=\"current-password\" required>"
      "<button type=\"submit\" id=\"signin\">Sign in</button></form></div></main>";
  return htmlReply(status, document("Sign in", body));
}

WebReply Console::signIn(const WebRequest& r) {
  auto form = console::parseForm(r.api.body);
  std::string name = form["name"];
  const std::string& password = form["password"];
  // Requests without a remote address share the one counter "local".
  std::string address = r.api.remoteAddress.empty() ? "local" : r.api.remoteAddress;
  // Asked before any hashing, so a blocked attempt costs little. The two counters cover different
  // patterns: many addresses trying one name, and one address trying many names. A blocked attempt
  // returns here and is not recorded as a further failure.
  if (!failuresByName_.allows(name) || !failuresByAddress_.allows(address)) {
    return signInPage(429, "Too many failed attempts. Please wait a few minutes and try again.");
  }
  std::optional<backend::ConsoleUser> user;
  // Overlong input leaves user empty and so follows the path of an unknown name.
  if (password.size() <= kMaxPasswordBytes && name.size() <= 64) user = store_.user(name);
  // An unknown name costs the same hash as a wrong password.
  bool ok = user ? backend::verifyPassword(user->passwordHash, password)
                 : (backend::verifyPassword(dummyHash(), password), false);
  // An unknown name and a wrong password get the same sentence and both count as failures, so the
  // reply does not show which names exist. The log line gives the address but not the name.
  if (!ok) {
    failuresByName_.record(name);
    failuresByAddress_.record(address);
    log_.info(fmt::format("console sign-in refused from {}", address));
    return signInPage(401, "The name or password is incorrect.");
  }
  // Clears the count of this name but keeps that of the address; otherwise one valid account would
  // be enough to reset the count for guesses at other names.
  failuresByName_.forget(name);
  // The token itself goes to the browser alone; the store receives its hash, so a stored row
  // cannot be used as a cookie.
  std::string token = backend::randomHex(32);
  std::int64_t at = now();
  // Whole seconds feed both the cookie's Max-Age and, times 1,000,000, the stored expiry in
  // microseconds, so the two end together. Eight hours, for example, would be 28,800 seconds and
  // 28,800,000,000 microseconds.
  auto lifetime = std::chrono::duration_cast<std::chrono::seconds>(settings_.sessionLifetime);
  store_.createSession(backend::sha256Hex(token), user->name, at,
                       at + lifetime.count() * 1'000'000);
  log_.info(fmt::format("console user {} signed in", user->name));
  WebReply reply = redirect("/console/dashboard");
  reply.headers.emplace_back(
      "Set-Cookie",
      fmt::format("{}={}; Path=/console; Max-Age={}; HttpOnly; SameSite=Strict{}", kCookie, token,
                  lifetime.count(), settings_.secureCookie ? "; Secure" : ""));
  return reply;
}

// Ends the session in the store first, so the token is worthless even if the browser keeps it. The
// second cookie must repeat the name and Path of the first: with another path the browser would
// treat it as a different cookie and leave the old one.
WebReply Console::signOut(const Visit& visit) {
  store_.endSession(visit.tokenHash);
  WebReply reply = redirect("/console/signin");
  reply.headers.emplace_back(
      "Set-Cookie", fmt::format("{}=; Path=/console; Max-Age=0; HttpOnly; SameSite=Strict{}",
                                kCookie, settings_.secureCookie ? "; Secure" : ""));
  return reply;
}

// Mixes two time spans: the tiles with rates and latencies describe the last minute, while the
// table below adds up since the server started. A quiet minute can thus show zeros above large
// totals.
WebReply Console::dashboard(const Visit& v) {
  RecentTraffic recent = metrics_.recent();
  Figures f = gatherFigures(db_, metrics_, clock_.utcNow());
  std::string tiles =
      "<div class=\"tiles\" id=\"figures\">" +
      tile("requests per second (last minute)", fmt::format("{:.2f}", recent.requestsPerSecond)) +
      tile("latency p50 (last minute)", fmt::format("{:.1f} ms", recent.p50Ms)) +
      tile("latency p99 (last minute)", fmt::format("{:.1f} ms", recent.p99Ms)) +
      tile("client errors per second (4xx)", fmt::format("{:.2f}", recent.clientErrorsPerSecond)) +
      tile("server errors per second (5xx)", fmt::format("{:.2f}", recent.serverErrorsPerSecond)) +
      tile("players online today", std::to_string(f.playersToday)) +
      tile("live sessions", std::to_string(f.liveSessions)) +
      tile("database pool in use / open / size",
           fmt::format("{} / {} / {}", f.pool.inUse, f.pool.open, f.pool.limit)) +
      tile("waits for a connection", std::to_string(f.pool.waits)) +
      tile("statistic batches queued", std::to_string(f.queuedUpdates)) + "</div>";
  std::string routes =
      "<h2>Requests since the server started</h2><table><tr><th>Route</th><th "
      "class=\"num\">Requests</th><th class=\"num\">4xx</th><th class=\"num\">5xx</th><th "
      "class=\"num\">Mean</th></tr>";
  for (const RouteTotals& t : metrics_.routeTotals()) {
    routes += "<tr><td><code>" + escape(t.route) + "</code></td><td class=\"num\">" +
              std::to_string(t.requests) + "</td><td class=\"num\">" +
              std::to_string(t.clientErrors) + "</td><td class=\"num\">" +
              std::to_string(t.serverErrors) + "</td><td class=\"num\">" +
              fmt::format("{:.1f} ms", t.meanMs) + "</td></tr>";
  }
  routes += "</table>";
  std::string content = "<div data-refresh=\"10\"></div>" + tiles + routes +
                        "<p class=\"muted\">Players online today: registered or signed in since "
                        "00:00 UTC. The same figures are at <code>/metrics</code>.</p>";
  return htmlReply(200, layout(v, "dashboard", "Dashboard", content));
}

WebReply Console::players(const Visit& v, const WebRequest& r) {
  std::string q = queryValue(r, "q");
  std::string content =
      "<form method=\"get\" action=\"/console/players\" class=\"card actions\">"
      "<input type=\"text\" name=\"q\" id=\"q\" size=\"40\" placeholder=\"e-mail, name or id\" "
      "value=\"" +
      escape(q) + "\"><button type=\"submit\" id=\"find\">Find</button></form>";
  // Without a search text only the form appears, and the store is not asked.
  if (!q.empty()) {
    std::vector<backend::PlayerSummary> found = store_.findPlayers(q, kPageSize);
    content +=
        "<table id=\"results\"><tr><th>Id</th><th>Display name</th><th>User name</th>"
        "<th>E-mail</th><th>Country</th><th>Registered</th><th>State</th></tr>";
    for (const auto& p : found) {
      // The id is encoded twice in different ways: for the address in the link and for HTML in the
      // visible text.
      content += "<tr><td><a href=\"/console/players/" + urlEncode(p.id) + "\">" + escape(p.id) +
                 "</a></td><td>" + escape(p.displayName) + "</td><td>" + escape(p.username) +
                 "</td><td>" + escape(p.email) + "</td><td>" + escape(p.country) + "</td><td>" +
                 timeText(p.createdAt) + "</td><td>" +
                 (p.disabledAt ? "<span class=\"badge off\">disabled</span>"
                               : "<span class=\"badge\">active</span>") +
                 "</td></tr>";
    }
    content += "</table>";
    if (found.empty()) content += "<p class=\"muted\">No player matches.</p>";
    // No extra row is requested here, so the note also appears when exactly 50 players match.
    if (found.size() == static_cast<std::size_t>(kPageSize))
      content += "<p class=\"muted\">Only the newest " + std::to_string(kPageSize) +
                 " matches are shown.</p>";
  }
  return htmlReply(200, layout(v, "players", "Players", content));
}

// Reached by GET and, after a change, by the redirect from playerChange, which names its outcome
// in "done". The state and sessions shown are read anew from the store, not taken from that code.
WebReply Console::player(const Visit& v, const WebRequest& r, const std::string& id) {
  std::optional<backend::PlayerSummary> p = store_.player(id);
  if (!p) throw Refusal{404, "There is no player with this id."};
  std::string content;
  if (const char* notice = noticeText(queryValue(r, "done")))
    content += "<div class=\"notice\" id=\"notice\">" + escape(notice) + "</div>";
  std::int64_t live = store_.liveSessions(id, now());
  content +=
      "<div class=\"card\"><table id=\"profile\">"
      "<tr><th>Id</th><td>" +
      escape(p->id) + "</td></tr><tr><th>Display name</th><td>" + escape(p->displayName) +
      "</td></tr><tr><th>User name</th><td>" + escape(p->username) +
      "</td></tr><tr><th>E-mail</th><td>" + escape(p->email) +
      "</td></tr><tr><th>Country</th><td>" + escape(p->country) +
      "</td></tr><tr><th>Registered</th><td>" + timeText(p->createdAt) +
      "</td></tr><tr><th>State</th><td id=\"state\">" +
      (p->disabledAt ? "<span class=\"badge off\">disabled</span> since " + timeText(*p->disabledAt)
                     : std::string("<span class=\"badge\">active</span>")) +
      "</td></tr><tr><th>Live sessions</th><td id=\"sessions\">" + std::to_string(live) +
      "</td></tr></table></div>";
  // Hides the controls from viewers as a convenience; what actually stops them is the role check
  // in route.
  if (atLeast(v.user.role, ConsoleRole::Support)) {
    std::string base = "/console/players/" + urlEncode(id);
    content += "<div class=\"card actions\" id=\"actions\">";
    // Offers just the one of the two that would change something, and only disabling asks for
    // confirmation.
    content += p->disabledAt ? v.button(base + "/enable", "Enable account")
                             : v.button(base + "/disable", "Disable account", "danger",
                                        "Disable this account and end its sessions?");
    content +=
        v.button(base + "/end-sessions", "End sessions", "", "End every session of this player?");
    content += v.button(base + "/export", "Export data (JSON)");
    // A link, not a posting button: it opens deletePage, where the id must be typed first.
    content += "<a class=\"button danger change\" id=\"delete\" href=\"" + escape(base) +
               "/delete\">Delete account…</a></div>";
  }
  content +=
      "<h2>Statistics by month</h2><table id=\"statistics\"><tr><th>Month</th>"
      "<th>Statistic</th><th class=\"num\">Value</th><th>Reached</th></tr>";
  std::vector<backend::MonthStatistic> stats = store_.statistics(id);
  for (const auto& s : stats) {
    content += "<tr><td>" + escape(s.period) + "</td><td>" + escape(s.name) +
               "</td><td class=\"num\">" + std::to_string(s.value) + "</td><td>" +
               timeText(s.reachedAt) + "</td></tr>";
  }
  content += "</table>";
  if (stats.empty()) content += "<p class=\"muted\">No statistics yet.</p>";
  content +=
      "<h2>Data</h2><table id=\"data\"><tr><th>Key</th><th>Permission</th><th>Updated</th>"
      "<th>Value</th></tr>";
  std::vector<backend::PlayerValue> values = store_.data(id);
  for (const auto& d : values) {
    // The value is shortened before it is escaped, so the limit applies to the stored text and no
    // entity is cut.
    content += "<tr><td><code>" + escape(d.key) + "</code></td><td>" +
               (d.isPublic ? "public" : "private") + "</td><td>" + timeText(d.updatedAt) +
               "</td><td><code>" + escape(shortened(d.value, kShownValueBytes)) +
               "</code></td></tr>";
  }
  content += "</table>";
  if (values.empty()) content += "<p class=\"muted\">No data stored.</p>";
  return htmlReply(200, layout(v, "players", "Player " + p->displayName, content));
}

WebReply Console::playerChange(const Visit& v, const std::string& id, const std::string& action) {
  std::string done;
  bool found = false;
  if (action == "disable" || action == "enable") {
    found = store_.setDisabled(id, action == "disable", v.user.name, now());
    // Builds the notice code from the action, "disable" becoming "disabled", which has to match a
    // case in noticeText. A new action needs an entry there or its page will show no notice.
    done = action + "d";
  } else if (action == "end-sessions") {
    // Tests whether there is a result, not how large it is, so a player without open sessions
    // still counts as found.
    found = store_.endSessions(id, v.user.name, now()).has_value();
    done = "sessions";
  } else {
    throw Refusal{404, "There is no such action."};
  }
  if (!found) throw Refusal{404, "There is no player with this id."};
  // Called after the store has changed, so whatever the service looks up again finds the new
  // state. It also runs after "enable".
  service_.forgetSessionsOf(id);
  log_.info(fmt::format("console user {}: {} {}", v.user.name, action, id));
  return redirect("/console/players/" + urlEncode(id) + "?done=" + done);
}

// A POST although it only hands out data, so it passes the form token and role checks in route.
// The store gets the user's name and the time along with the id.
WebReply Console::exportPlayer(const Visit& v, const std::string& id) {
  std::optional<nlohmann::ordered_json> doc = store_.exportPlayer(id, v.user.name, now());
  if (!doc) throw Refusal{404, "There is no player with this id."};
  log_.info(fmt::format("console user {}: export {}", v.user.name, id));
  // Built by hand because the type is JSON, which is why the security headers are added
  // separately. ordered_json keeps the keys in the order the store wrote them.
  WebReply reply{200, doc->dump(2) + "\n", "application/json; charset=utf-8"};
  addSecurityHeaders(reply);
  // Makes the browser save the document as a file. The id stands unescaped between the quotes and
  // depends on plainId having been checked in route.
  reply.headers.emplace_back("Content-Disposition",
                             "attachment; filename=\"lumora-player-" + id + ".json\"");
  return reply;
}

// Serves two callers: route with an empty error for the first view, and deletePlayer with a
// message when the typed id was wrong. The error also decides the status, 400 instead of 200.
WebReply Console::deletePage(const Visit& v, const std::string& id, const std::string& error) {
  std::optional<backend::PlayerSummary> p = store_.player(id);
  if (!p) throw Refusal{404, "There is no player with this id."};
  std::string content =
      (error.empty() ? "" : "<div class=\"error\">" + escape(error) + "</div>") +
      "<div class=\"card\"><p>This deletes <strong>" + escape(p->displayName) + "</strong> (" +
      escape(p->email) +
      ") with everything the account owns: sessions, statistics of every month, data, purchase "
      "history, recovery codes, push devices and their inbox, and mails to its address. It "
      "cannot be undone; export the data first if it was asked for.</p>"
      "<form class=\"change\" method=\"post\" action=\"/console/players/" +
      urlEncode(id) + "/delete\">" + v.csrfField() +
      "<p><label for=\"confirm\">Type the player id <code>" + escape(id) +
      "</code> to confirm:</label></p><p class=\"actions\"><input type=\"text\" id=\"confirm\" "
      "name=\"confirm\" autocomplete=\"off\"><button type=\"submit\" class=\"danger\" "
      "id=\"confirm-delete\">Delete for good</button> <a href=\"/console/players/" +
      urlEncode(id) + "\">Cancel</a></p></form></div>";
  return htmlReply(error.empty() ? 200 : 400,
                   layout(v, "players", "Delete " + p->displayName, content));
}

WebReply Console::deletePlayer(const Visit& v, const std::string& id,
                               const std::string& confirmation) {
  // The typed id must match exactly, case and spaces included. A mismatch shows the form again
  // instead of throwing, so the user can correct it, and the store has not been touched at that
  // point.
  if (confirmation != id) return deletePage(v, id, "The id typed does not match; nothing deleted.");
  if (!store_.deletePlayer(id, v.user.name, now()))
    throw Refusal{404, "There is no player with this id."};
  service_.forgetSessionsOf(id);
  log_.info(fmt::format("console user {}: delete {}", v.user.name, id));
  // Answers with a page of its own, since the player's page no longer exists to redirect to.
  // Reloading it posts again and ends in the 404 above.
  std::string content = "<div class=\"notice\" id=\"notice\">" + escape(noticeText("deleted")) +
                        "</div><p>Player <code>" + escape(id) +
                        "</code> is gone. <a href=\"/console/audit\">See the audit log</a>.</p>";
  return htmlReply(200, layout(v, "players", "Account deleted", content));
}

WebReply Console::leaderboards(const Visit& v, const WebRequest& r) {
  const auto& known = service_.settings().statistics;
  std::string name = queryValue(r, "name");
  // An unknown name falls back to the first configured statistic. With none configured it stays
  // empty, and the two store calls below are skipped.
  if (!known.contains(name)) name = known.empty() ? "" : known.begin()->first;
  std::string month = queryValue(r, "month");
  // A missing or malformed month becomes the current one, taken from the console's clock in UTC.
  if (!plainMonth(month)) month = backend::monthPeriod(clock_.utcNow());
  int page = pageOf(r);
  std::string content =
      "<form method=\"get\" action=\"/console/leaderboards\" class=\"card actions\">"
      "<select name=\"name\" id=\"board\">";
  for (const auto& [statistic, rule] : known) {
    content += "<option value=\"" + escape(statistic) + "\"" +
               (statistic == name ? " selected" : "") + ">" + escape(statistic) + "</option>";
  }
  content += "</select><input type=\"month\" name=\"month\" id=\"month\" value=\"" + escape(month) +
             "\"><button type=\"submit\">Show</button>";
  std::vector<std::string> months =
      name.empty() ? std::vector<std::string>{} : store_.boardMonths(name);
  if (!months.empty()) {
    // These links are written straight into HTML, so the ampersand is spelled as an entity; the
    // pager call below passes a bare one because pager escapes it.
    content += "<span class=\"muted\">Months with entries:";
    for (const std::string& m : months)
      content += " <a href=\"/console/leaderboards?name=" + urlEncode(name) +
                 "&amp;month=" + urlEncode(m) + "\">" + escape(m) + "</a>";
    content += "</span>";
  }
  content += "</form>";
  std::vector<backend::LeaderboardRow> rows;
  if (!name.empty())
    rows = service_.store().leaderboard(name, month, std::int64_t{page} * kPageSize, kPageSize + 1);
  bool more = rows.size() > static_cast<std::size_t>(kPageSize);
  if (more) rows.pop_back();
  content +=
      "<table id=\"board-rows\"><tr><th class=\"num\">Position</th><th>Player</th>"
      "<th>Display name</th><th>Country</th><th class=\"num\">Value</th></tr>";
  // Positions come from the offset, not from the rows: the third page, number 2, starts at 101.
  // Equal values therefore still get consecutive positions.
  std::int64_t position = std::int64_t{page} * kPageSize;
  for (const auto& row : rows) {
    content += "<tr><td class=\"num\">" + std::to_string(++position) +
               "</td><td><a href=\"/console/players/" + urlEncode(row.playerId) + "\">" +
               escape(row.playerId) + "</a></td><td>" + escape(row.displayName) + "</td><td>" +
               escape(row.country) + "</td><td class=\"num\">" + std::to_string(row.value) +
               "</td></tr>";
  }
  content += "</table>";
  if (rows.empty()) content += "<p class=\"muted\">No entries for this month.</p>";
  content += pager("/console/leaderboards?name=" + urlEncode(name) + "&month=" + urlEncode(month),
                   page, more);
  return htmlReply(200, layout(v, "leaderboards", "Leaderboards", content));
}

// Pages run over histories, not purchases, so a page may hold no rows or hundreds, and "Older"
// means less recently changed histories.
WebReply Console::purchases(const Visit& v, const WebRequest& r) {
  int page = pageOf(r);
  std::vector<backend::StoredHistory> histories =
      store_.histories(kPurchaseKey, std::int64_t{page} * kHistoriesPerPage, kHistoriesPerPage + 1);
  bool more = histories.size() > static_cast<std::size_t>(kHistoriesPerPage);
  if (more) histories.pop_back();
  struct Row {
    std::string date, playerId, displayName, product, amount, platform;
  };
  std::vector<Row> rows;
  std::size_t unreadable = 0;
  for (const auto& h : histories) {
    std::string why;
    std::optional<nlohmann::json> doc = parseJsonText(h.value, why);
    const nlohmann::json* list = nullptr;
    // Two shapes are accepted: an object with a "purchases" array, or a bare array. list points
    // into doc, so it must not be used beyond this turn of the loop.
    if (doc && doc->is_object() && doc->contains("purchases") && (*doc)["purchases"].is_array())
      list = &(*doc)["purchases"];
    else if (doc && doc->is_array())
      list = &*doc;
    // One bad history does not spoil the page: it is counted, skipped and reported below the
    // table.
    if (!list) {
      ++unreadable;
      continue;
    }
    for (const auto& item : *list) {
      // Gives text for whatever the player's data holds. Strings come as they are, other values as
      // JSON, so 4.99 gives "4.99" and null gives "null"; a missing field or an item that is no
      // object gives an empty cell.
      auto text = [&](const char* field) -> std::string {
        if (!item.is_object() || !item.contains(field)) return "";
        const auto& value = item[field];
        return value.is_string() ? value.get<std::string>() : value.dump();
      };
      rows.push_back({text("date"), h.playerId, h.displayName, text("product_id"), text("amount"),
                      text("platform")});
    }
  }
  // Compares dates as text, which follows time only if they share a format with the year first.
  // Rows without a date go last, and equal dates keep their order. Sorting covers this page alone,
  // so an older page can contain a newer purchase.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.date > b.date; });
  std::string content =
      "<p class=\"muted\">From the players' purchase histories, the most recently changed " +
      std::to_string(kHistoriesPerPage) +
      " histories per page.</p><table id=\"purchases\"><tr><th>Date</th><th>Player</th>"
      "<th>Display name</th><th>Product</th><th class=\"num\">Amount</th><th>Platform</th></tr>";
  for (const Row& row : rows) {
    content += "<tr><td>" + escape(row.date) + "</td><td><a href=\"/console/players/" +
               urlEncode(row.playerId) + "\">" + escape(row.playerId) + "</a></td><td>" +
               escape(row.displayName) + "</td><td>" + escape(row.product) +
               "</td><td class=\"num\">" + escape(row.amount) + "</td><td>" + escape(row.platform) +
               "</td></tr>";
  }
  content += "</table>";
  if (rows.empty()) content += "<p class=\"muted\">No purchases recorded.</p>";
  if (unreadable)
    content += "<p class=\"error\">" + std::to_string(unreadable) +
               " stored histories could not be read.</p>";
  content += pager("/console/purchases", page, more);
  return htmlReply(200, layout(v, "purchases", "Purchases", content));
}

// Before and after are optional; a missing one leaves the cell empty, just as an empty text does.
WebReply Console::auditLog(const Visit& v, const WebRequest& r) {
  int page = pageOf(r);
  std::vector<backend::AuditEntry> entries =
      store_.auditLog(std::int64_t{page} * kPageSize, kPageSize + 1);
  bool more = entries.size() > static_cast<std::size_t>(kPageSize);
  if (more) entries.pop_back();
  std::string content =
      "<table id=\"audit\"><tr><th>When</th><th>Who</th><th>What</th>"
      "<th>Target</th><th>Before</th><th>After</th></tr>";
  for (const auto& e : entries) {
    content += "<tr><td>" + timeText(e.at) + "</td><td>" + escape(e.actor) + "</td><td>" +
               escape(e.action) + "</td><td><code>" + escape(e.target) + "</code></td><td><code>" +
               escape(e.before.value_or("")) + "</code></td><td><code>" +
               escape(e.after.value_or("")) + "</code></td></tr>";
  }
  content += "</table>";
  if (entries.empty()) content += "<p class=\"muted\">Nothing has been changed yet.</p>";
  content += pager("/console/audit", page, more);
  return htmlReply(200, layout(v, "audit", "Audit log", content));
}

WebReply Console::push(const Visit& v, const WebRequest& r, const std::string& notice,
                       const std::string& error) {
  int page = pageOf(r);
  std::string content;
  if (!notice.empty())
    content += "<div class=\"notice\" id=\"notice\">" + escape(notice) + "</div>";
  if (!error.empty()) content += "<div class=\"error\">" + escape(error) + "</div>";
  // The form appears for admins only, and sendPush checks the role again. The range of 1 to 672
  // hours is enforced by the browser; on the server, sendPush looks at digits and length alone.
  if (atLeast(v.user.role, ConsoleRole::Admin)) {
    content += "<form class=\"card change\" method=\"post\" action=\"/console/push/send\">" +
               v.csrfField() +
               "<h2>Send a message</h2><p class=\"actions\"><label>To <select name=\"to\">"
               "<option value=\"all\">every device</option><option value=\"players\">these players"
               "</option></select></label><input type=\"text\" name=\"players\" size=\"40\" "
               "placeholder=\"player ids, comma-separated\"></p><p class=\"actions\">"
               "<input type=\"text\" name=\"title\" size=\"30\" placeholder=\"title\">"
               "<input type=\"text\" name=\"body\" size=\"50\" placeholder=\"body\">"
               "<label>Keep for <input type=\"number\" name=\"ttlHours\" min=\"1\" max=\"672\" "
               "value=\"24\"> hours</label><button type=\"submit\">Send</button></p></form>";
  }
  std::vector<backend::PushMessageRow> rows =
      store_.pushMessages(std::int64_t{page} * kPageSize, kPageSize + 1);
  bool more = rows.size() > static_cast<std::size_t>(kPageSize);
  if (more) rows.pop_back();
  content +=
      "<table id=\"push\"><tr><th>Sent</th><th>Title</th><th>Body</th>"
      "<th class=\"num\">Devices</th><th>Kept until</th></tr>";
  for (const auto& m : rows) {
    content += "<tr><td>" + timeText(m.createdAt) + "</td><td>" + escape(m.title.value_or("")) +
               "</td><td>" + escape(m.body.value_or("")) + "</td><td class=\"num\">" +
               std::to_string(m.devices) + "</td><td>" + timeText(m.expiresAt) + "</td></tr>";
  }
  content += "</table>";
  if (rows.empty()) content += "<p class=\"muted\">No messages waiting in any inbox.</p>";
  content += pager("/console/push", page, more);
  // An error changes the status to 400, but the list of messages is still shown below it. The form
  // comes back with its default values, not with what was typed.
  return htmlReply(error.empty() ? 200 : 400, layout(v, "push", "Push inbox", content));
}

WebReply Console::sendPush(const Visit& v, const WebRequest& r) {
  if (!atLeast(v.user.role, ConsoleRole::Admin))
    throw Refusal{403, "Only an admin may send push messages."};
  // Collected as JSON because sendMessage takes the message as text; title, body and lifetime
  // appear in it only when they were filled in.
  nlohmann::json message = nlohmann::json::object();
  auto field = [&](const char* name) {
    auto it = v.form.find(name);
    return it == v.form.end() ? std::string() : it->second;
  };
  if (field("to") == "players") {
    nlohmann::json ids = nlohmann::json::array();
    std::string list = field("players");
    std::size_t start = 0;
    // Splits at commas, trims spaces and drops empty pieces, so "p1, p2,,p3 " gives three ids. At
    // the last piece find returns npos, which min turns into the length; start then passes the end
    // and the loop stops. A piece of nothing but spaces is emptied by the first erase, and the
    // second then has nothing left to do.
    while (start <= list.size()) {
      std::size_t comma = std::min(list.find(',', start), list.size());
      std::string id = list.substr(start, comma - start);
      id.erase(0, id.find_first_not_of(' '));
      id.erase(id.find_last_not_of(' ') + 1);
      if (!id.empty()) ids.push_back(id);
      start = comma + 1;
    }
    // The inner pair makes this an object with the key "players". An empty list stays an empty
    // list and does not turn into "all".
    message["to"] = {{"players", ids}};
  } else {
    message["to"] = "all";
  }
  if (!field("title").empty()) message["title"] = field("title");
  if (!field("body").empty()) message["body"] = field("body");
  std::string hours = field("ttlHours");
  // The limit of four digits keeps std::stoll from overflowing: 24 becomes 86,400 seconds. Other
  // input leaves ttlSeconds out of the message.
  if (!hours.empty() && hours.size() <= 4 &&
      std::all_of(hours.begin(), hours.end(), [](char c) { return c >= '0' && c <= '9'; }))
    message["ttlSeconds"] = std::stoll(hours) * 3600;
  std::int64_t sent = 0;
  try {
    sent = service_.push().sendMessage(message.dump());
  } catch (const backend::ApiError& e) {
    return push(v, r, "", "Not sent: " + e.details + ".");
  }
  // The audit entry keeps the message as sent plus the number of devices reached. It is written
  // here because sending goes through the push service, whereas the player changes hand the user's
  // name to the store call itself.
  nlohmann::json after = message;
  after["devices"] = sent;
  store_.audit({now(), v.user.name, "push send",
                message["to"].is_string() ? "all devices" : "players", std::nullopt, after.dump()});
  log_.info(fmt::format("console user {}: push to {} devices", v.user.name, sent));
  // Shows the page directly instead of redirecting, so the count can be named; reloading it would
  // post the form again. One device is written in the singular, zero in the plural.
  return push(v, r, fmt::format("The message went to {} device{}.", sent, sent == 1 ? "" : "s"),
              "");
}

}  // namespace lumora::server
