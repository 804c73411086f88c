/*
 * Shows notifications by calling the freedesktop server over a private session bus connection and
 * turns its action signals into activation callbacks. connect opens the bus, asks the server what
 * it can do and subscribes to its signals before it hands out an object; show then sends a
 * notification and returns the server's id. That id is the handle close takes and the value
 * activated receives. Signals are read only in poll, so it has to be called regularly for taps to
 * arrive.
 */
#include "platform/services/desktop_notification_display.h"

#include <SDL.h>
#include <dbus/dbus.h>

#include <vector>

#include "platform/services/links.h"

namespace lumora {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// A server that does not answer within this is treated as absent; the game
// must not stall on it.
constexpr int kCallTimeoutMs = 1000;

// UTF-8 that D-Bus accepts: it refuses the whole message otherwise.
std::string validText(const std::string& text) {
  // Text that is already valid passes unchanged; the fallback is used only for the rest, so a bad
  // byte in a title does not cost the whole notification.
  return dbus_validate_utf8(text.c_str(), nullptr) ? text : printableLink(text);
}

// Holds one reference to a message and drops it at the end of the scope, on early returns too. It
// may hold null, which is how a call without a reply shows up. Copying is off because two owners
// would release the same reference twice.
struct Message {
  DBusMessage* m = nullptr;
  explicit Message(DBusMessage* msg) : m(msg) {}
  ~Message() {
    if (m) dbus_message_unref(m);
  }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
};

}  // namespace

void raiseGameWindow() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  // SDL numbers windows from 1, so this takes the existing window with the lowest id among 1 to 7.
  for (Uint32 id = 1; id < 8; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) {
      // Showing comes first because SDL ignores a request to raise a hidden window.
      SDL_ShowWindow(w);
      SDL_RaiseWindow(w);
      return;
    }
}

// Replaces one character at a time, so a<b & c becomes a&lt;b &amp; c. Text must pass through only
// once: an entity that is already there is escaped again, and &lt; turns into &amp;lt;.
std::string escapeNotificationMarkup(const std::string& text) {
  std::string out;
  for (char c : text) {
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
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::unique_ptr<DesktopNotificationDisplay> DesktopNotificationDisplay::connect(
    Logger& log, std::string appName, std::string iconPath, std::string& error) {
  DBusError err;
  dbus_error_init(&err);
  // A private connection is not shared with other libdbus users in the process, so messages popped
  // in poll are not taken from them. In return its owner must close it.
  DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
  if (!bus) {
    error = std::string("no session bus (") + (err.message ? err.message : "unknown") + ")";
    dbus_error_free(&err);
    return nullptr;
  }
  // libdbus ends the process by default when a bus connection is lost; the game has to survive
  // that.
  dbus_connection_set_exit_on_disconnect(bus, false);
  // From here the object owns the connection, so the early return below closes it through the
  // destructor.
  std::unique_ptr<DesktopNotificationDisplay> display(
      new DesktopNotificationDisplay(log, bus, std::move(appName), std::move(iconPath)));

  // This call also proves that a server is there: without a reply no display is created.
  Message call(dbus_message_new_method_call(kService, kPath, kInterface, "GetCapabilities"));
  Message reply(dbus_connection_send_with_reply_and_block(bus, call.m, kCallTimeoutMs, &err));
  if (!reply.m) {
    error = std::string("no notification server on the session bus (") +
            (err.message ? err.message : "no answer") + ")";
    dbus_error_free(&err);
    return nullptr;
  }
  DBusMessageIter it, caps;
  if (dbus_message_iter_init(reply.m, &it) &&
      dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
    dbus_message_iter_recurse(&it, &caps);
    while (dbus_message_iter_get_arg_type(&caps) == DBUS_TYPE_STRING) {
      const char* cap = nullptr;
      dbus_message_iter_get_basic(&caps, &cap);
      // Decides whether show escapes bodies. A server without this capability would display the
      // entities literally.
      if (std::string(cap) == "body-markup") display->bodyMarkup_ = true;
      dbus_message_iter_next(&caps);
    }
  }
  // Passing an error makes this call wait for the bus to answer, so a refused match is known here.
  dbus_bus_add_match(bus,
                     "type='signal',interface='org.freedesktop.Notifications',"
                     "path='/org/freedesktop/Notifications'",
                     &err);
  if (dbus_error_is_set(&err)) {
    // Without the signals taps are not heard, but notifications still show.
    log.warning(std::string("Notification taps will not reach the game: ") + err.message);
    dbus_error_free(&err);
  }
  return display;
}

DesktopNotificationDisplay::DesktopNotificationDisplay(Logger& log, DBusConnection* bus,
                                                       std::string appName, std::string iconPath)
    : log_(log), bus_(bus), appName_(std::move(appName)), iconPath_(std::move(iconPath)) {}

DesktopNotificationDisplay::~DesktopNotificationDisplay() {
  // libdbus requires a private connection to be closed before its last reference is dropped.
  dbus_connection_close(bus_);
  dbus_connection_unref(bus_);
}

// Sends the notification and blocks for the reply, up to kCallTimeoutMs. Returns the server's id,
// or 0 when nothing was shown; the notification specification rules out 0 as an id, so the two
// cannot be confused.
std::uint32_t DesktopNotificationDisplay::show(const LocalNotification& n) {
  Message call(dbus_message_new_method_call(kService, kPath, kInterface, "Notify"));
  std::string app = validText(appName_), icon = validText(iconPath_);
  std::string summary = validText(n.title);
  // Escaping happens only for the body, since the summary is plain text in the specification.
  std::string body = validText(bodyMarkup_ ? escapeNotificationMarkup(n.text) : n.text);
  // libdbus takes the address of a value, which for a string is the address of a char pointer.
  // These pointers need names, and the strings behind them must live until they are appended.
  const char* appC = app.c_str();
  const char* iconC = icon.c_str();
  const char* summaryC = summary.c_str();
  const char* bodyC = body.c_str();
  // Zero asks for a new notification instead of replacing an earlier one.
  dbus_uint32_t replaces = 0;
  // Minus one leaves the display time to the server.
  dbus_int32_t timeout = -1;

  DBusMessageIter it, actions, hints, entry, variant;
  // The appends must follow Notify's signature susssasa{sv}i exactly: name, replaced id, icon,
  // summary, body, actions, hints, timeout. A change of order or type makes the server reject the
  // call.
  dbus_message_iter_init_append(call.m, &it);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &appC);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &replaces);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iconC);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &summaryC);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &bodyC);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &actions);
  // Actions come in pairs of key and label. The key is what poll compares when the signal comes
  // back, so both places must change together.
  const char* action[] = {"default", "Open"};
  for (const char* a : action) dbus_message_iter_append_basic(&actions, DBUS_TYPE_STRING, &a);
  dbus_message_iter_close_container(&it, &actions);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &hints);
  // Appends one dictionary entry, a key with a variant value. type and sig must describe the same
  // type, and containers close in the reverse order of opening.
  auto hint = [&](const char* key, int type, const char* sig, const void* value) {
    dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, sig, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&hints, &entry);
  };
  const char* desktopEntry = "lumora";
  hint("desktop-entry", DBUS_TYPE_STRING, "s", &desktopEntry);
  unsigned char urgency = 1;
  hint("urgency", DBUS_TYPE_BYTE, "y", &urgency);
  // dbus_bool_t is 32 bits wide, as libdbus expects for a boolean; the address of a C++ bool would
  // make it read past the variable. With autoDismiss false this is 1, which asks the server to
  // keep the notification after its action is used.
  dbus_bool_t resident = !n.autoDismiss;
  hint("resident", DBUS_TYPE_BOOLEAN, "b", &resident);
  dbus_message_iter_close_container(&it, &hints);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &timeout);

  DBusError err;
  dbus_error_init(&err);
  Message reply(dbus_connection_send_with_reply_and_block(bus_, call.m, kCallTimeoutMs, &err));
  dbus_uint32_t id = 0;
  // A missing reply and a reply without a single uint32 both end here, and id is used only after
  // it was read successfully.
  if (!reply.m || !dbus_message_get_args(reply.m, &err, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID)) {
    log_.warning("The notification server did not show \"" + printableLink(n.title) +
                 "\": " + (err.message ? err.message : "no answer"));
    dbus_error_free(&err);
    return 0;
  }
  log_.info("Notification shown: " + printableLink(n.title));
  return id;
}

void DesktopNotificationDisplay::close(std::uint32_t handle) {
  Message call(dbus_message_new_method_call(kService, kPath, kInterface, "CloseNotification"));
  dbus_uint32_t id = handle;
  dbus_message_append_args(call.m, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
  // No answer awaited: the server may already have closed it.
  dbus_connection_send(bus_, call.m, nullptr);
  // Sending only queues the message; the flush writes it out now instead of at some later bus
  // call.
  dbus_connection_flush(bus_);
}

void DesktopNotificationDisplay::poll() {
  // The zero timeout makes this take what is ready without waiting. It returns false once the
  // connection is lost.
  if (!dbus_connection_read_write(bus_, 0)) return;
  while (DBusMessage* raw = dbus_connection_pop_message(bus_)) {
    // Wrapped before the checks so that each continue below releases the message.
    Message m(raw);
    if (!dbus_message_is_signal(m.m, kInterface, "ActionInvoked")) continue;
    dbus_uint32_t id = 0;
    const char* key = nullptr;
    // key points into the message and is valid only while m lives. A signal with other arguments
    // is skipped.
    if (!dbus_message_get_args(m.m, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &key,
                               DBUS_TYPE_INVALID))
      continue;
    if (std::string(key) != "default") continue;
    raiseGameWindow();
    if (activated) activated(id);
  }
}

}  // namespace lumora
