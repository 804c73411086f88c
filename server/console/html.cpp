/*
 * Turns values into text that pages and links can hold, takes form bodies and Cookie headers
 * apart, and holds the stylesheet and script for the pages. The functions share no state. Both
 * parsers walk their input as a view, cutting off one piece per round; the form parser also
 * percent-decodes names and values, while a cookie's value comes back as sent, apart from outer
 * spaces.
 */
#include "server/console/html.h"

#include "backend/time_text.h"
#include "server/url_text.h"

namespace lumora::server::console {
namespace {

// Strips spaces only, so tabs and line ends stay. The result points into the caller's text and
// copies nothing.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Each input character is looked at once and the output is not rescanned, so the ampersands
    // that start the entities are not escaped again. Both quote characters are covered, which lets
    // a value stand inside an attribute quoted either way. Escaping the same value twice would
    // show the entities as text.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string urlEncode(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Where char is signed, a byte above 127 would be negative and the shift below would index
    // outside kHex. As unsigned, the byte 0xC3 splits into 12 and 3 and is written %C3.
    auto u = static_cast<unsigned char>(c);
    bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                 u == '-' || u == '_' || u == '.' || u == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string timeText(std::int64_t micros) {
  std::string iso = backend::isoUtc(backend::fromMicros(micros));
  // "2025-03-01T18:04:05.123Z" → "2025-03-01 18:04:05 UTC"
  if (iso.size() < 19) return iso;
  // Nineteen characters end with the seconds, which drops the fraction and the Z; index 10 is the
  // T between date and time. The size check above keeps both steps in range.
  iso = iso.substr(0, 19);
  iso[10] = ' ';
  return iso + " UTC";
}

std::map<std::string, std::string> parseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  while (!body.empty()) {
    std::size_t amp = body.find('&');
    // When no ampersand is left, amp is npos and substr takes the whole rest.
    std::string_view pair = body.substr(0, amp);
    if (!pair.empty()) {
      // The split comes before the decoding, so an encoded & or = inside a value stays data. Only
      // the first = separates: "a=b=c" gives a the value "b=c", and a bare "a" gives it an empty
      // one.
      std::size_t eq = pair.find('=');
      std::string value =
          eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1), true);
      // emplace leaves an existing entry alone, so "a=1&a=2" keeps 1; assigning through [] would
      // keep 2.
      fields.emplace(percentDecode(pair.substr(0, eq), true), std::move(value));
    }
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return fields;
}

std::string cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    std::size_t semi = header.find(';');
    std::string_view part = trimmed(header.substr(0, semi));
    std::size_t eq = part.find('=');
    // Names must match exactly, case included, and a part without = is passed over. The first
    // match wins.
    if (eq != std::string_view::npos && trimmed(part.substr(0, eq)) == name)
      return std::string(trimmed(part.substr(eq + 1)));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  // A cookie that is present with an empty value gives the same result, so callers cannot tell the
  // two apart.
  return "";
}

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be private to this file.
const char* const kStyleSheet = R"css(
:root { --ink: #1d2330; --muted: #5f6b7a; --line: #d8dde5; --bg: #f4f6f9; --card: #fff;
        --accent: #2f5fd0; --danger: #b3261e; --ok: #1e7a3c; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.45 system-ui, "DejaVu Sans", sans-serif; color: var(--ink);
       background: var(--bg); }
header { display: flex; align-items: center; gap: 18px; padding: 10px 20px; background: #1d2330;
         color: #fff; }
header .brand { font-weight: 700; letter-spacing: .04em; }
header nav a { color: #cfd6e4; text-decoration: none; margin-right: 14px; }
header nav a.active, header nav a:hover { color: #fff; border-bottom: 2px solid #7ea2ff; }
header .who { margin-left: auto; display: flex; gap: 10px; align-items: center; }
.role { font-size: 12px; padding: 1px 8px; border-radius: 10px; background: #3b4660; }
main { max-width: 1100px; margin: 20px auto; padding: 0 20px; }
h1 { font-size: 22px; margin: 0 0 14px; }
h2 { font-size: 16px; margin: 22px 0 8px; }
.card { background: var(--card); border: 1px solid var(--line); border-radius: 8px; padding: 14px;
        margin-bottom: 14px; }
.tiles { display: grid; grid-template-columns: repeat(auto-fill, minmax(180px, 1fr)); gap: 12px; }
.tile { background: var(--card); border: 1px solid var(--line); border-radius: 8px; padding: 12px; }
.tile .value { font-size: 24px; font-weight: 700; }
.tile .label { color: var(--muted); font-size: 12px; }
table { width: 100%; border-collapse: collapse; background: var(--card); }
th, td { text-align: left; padding: 6px 8px; border-bottom: 1px solid var(--line);
         vertical-align: top; }
th { background: #eef1f6; font-weight: 600; }
#profile th { width: 12em; }
#audit td:first-child, #purchases td:first-child { white-space: nowrap; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
code, pre { font: 12px/1.4 "DejaVu Sans Mono", monospace; white-space: pre-wrap;
            word-break: break-all; }
input[type=text], input[type=password], input[type=month], input[type=number], select,
textarea { font: inherit; padding: 6px 8px; border: 1px solid var(--line); border-radius: 6px; }
button, .button { font: inherit; padding: 6px 14px; border-radius: 6px; border: 1px solid var(--accent);
                  background: var(--accent); color: #fff; cursor: pointer; text-decoration: none;
                  display: inline-block; }
button.quiet { background: transparent; color: #cfd6e4; border-color: #5b6680; }
button.danger, .button.danger { background: var(--danger); border-color: var(--danger); }
form.inline { display: inline; }
.actions { display: flex; gap: 10px; flex-wrap: wrap; align-items: center; }
.notice { padding: 8px 12px; border-radius: 6px; background: #e6f4ea; color: var(--ok);
          margin-bottom: 12px; }
.error { padding: 8px 12px; border-radius: 6px; background: #fbe9e7; color: var(--danger);
         margin-bottom: 12px; }
.badge { font-size: 12px; padding: 1px 8px; border-radius: 10px; background: #e6f4ea; color: var(--ok); }
.badge.off { background: #fbe9e7; color: var(--danger); }
.muted { color: var(--muted); }
.pager { margin-top: 10px; display: flex; gap: 12px; }
.signin { max-width: 360px; margin: 80px auto; }
.signin label { display: block; margin: 10px 0 4px; }
.signin input { width: 100%; }
.signin button { margin-top: 14px; width: 100%; }
)css";

// A missing, zero or unreadable data-refresh number falls back to 10 seconds. The timer keeps
// running in a hidden tab but skips the reload. Forms are looked up once, when the script runs, so
// it must come after them in the page or be deferred.
const char* const kScript = R"js(
// The dashboard's figures refresh themselves while the page is in view.
(function () {
  var refresh = document.querySelector('[data-refresh]');
  if (refresh) {
    var seconds = parseInt(refresh.getAttribute('data-refresh'), 10) || 10;
    setInterval(function () {
      if (document.visibilityState === 'visible') window.location.reload();
    }, seconds * 1000);
  }
  // A form with data-confirm asks before it is sent.
  document.querySelectorAll('form[data-confirm]').forEach(function (form) {
    form.addEventListener('submit', function (event) {
      if (!window.confirm(form.getAttribute('data-confirm'))) event.preventDefault();
    });
  });
})();
)js";

}  // namespace lumora::server::console
