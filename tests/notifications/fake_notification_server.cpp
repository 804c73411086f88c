// A notification server for tests: owns org.freedesktop.Notifications on
// the session bus, writes one line per call into a log file, and with
// --activate taps every notification it shows (its default action).
#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The same string serves as the bus name requested in main and as the interface of the calls and
// signals, so both must change together.
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

std::ofstream logFile;

// std::endl flushes, so a test that reads the log while the server still runs sees each line at
// once.
void line(const std::string& text) {
  logFile << text << std::endl;
}

// Steps past the argument whatever its type: a non-string yields an empty string and the next read
// still lands on the next argument. The text is copied out, since the pointer from libdbus belongs
// to the message.
std::string readString(DBusMessageIter& it) {
  const char* s = "";
  if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&it, &s);
  dbus_message_iter_next(&it);
  return s;
}

// The key picks the second argument: with one, the signal carries id and text, as ActionInvoked
// does; with null it carries id and reason, as NotificationClosed does. Sending only queues the
// signal; the flush in main's loop writes it out.
void signal(DBusConnection* bus, const char* name, dbus_uint32_t id, const char* key,
            dbus_uint32_t reason) {
  DBusMessage* s = dbus_message_new_signal(kPath, kInterface, name);
  if (key)
    dbus_message_append_args(s, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
  else
    dbus_message_append_args(s, DBUS_TYPE_UINT32, &id, DBUS_TYPE_UINT32, &reason,
                             DBUS_TYPE_INVALID);
  dbus_connection_send(bus, s, nullptr);
  dbus_message_unref(s);
}

}  // namespace

int main(int argc, char** argv) {
  std::string logPath;
  bool activate = false;
  double seconds = 30;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--log") && i + 1 < argc)
      logPath = argv[++i];
    else if (!std::strcmp(argv[i], "--activate"))
      activate = true;
    else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
      seconds = std::atof(argv[++i]);
  }
  if (logPath.empty()) {
    std::fprintf(stderr, "usage: fake_notification_server --log FILE [--activate] [--seconds S]\n");
    return 2;
  }
  // Appending keeps the lines of an earlier run on the same file.
  logFile.open(logPath, std::ios::app);
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &err);
  if (!bus) {
    std::fprintf(stderr, "fake_notification_server: no session bus: %s\n", err.message);
    return 1;
  }
  // Without queueing, a name held by another server fails here at once instead of leaving this one
  // waiting in line for it.
  if (dbus_bus_request_name(bus, kInterface, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    std::fprintf(stderr, "fake_notification_server: the name is taken\n");
    return 1;
  }
  // Written once the name is owned, so a test can wait for this line before it starts the game.
  line("ready");
  dbus_uint32_t nextId = 1;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The loop ends at the deadline or when the bus connection closes; the 100 ms timeout lets the
  // deadline be noticed while no messages come.
  while (std::chrono::steady_clock::now() < end && dbus_connection_read_write(bus, 100)) {
    while (DBusMessage* m = dbus_connection_pop_message(bus)) {
      DBusMessage* reply = nullptr;
      if (dbus_message_is_method_call(m, kInterface, "GetCapabilities")) {
        reply = dbus_message_new_method_return(m);
        const char* caps[] = {"body", "body-markup", "actions"};
        // libdbus takes a string array as the address of a pointer to its first element, so the
        // array needs this extra pointer.
        const char** p = caps;
        dbus_message_append_args(reply, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &p, 3,
                                 DBUS_TYPE_INVALID);
        line("GetCapabilities");
      } else if (dbus_message_is_method_call(m, kInterface, "Notify")) {
        DBusMessageIter it, sub;
        dbus_message_iter_init(m, &it);
        std::string app = readString(it);
        dbus_message_iter_next(&it);  // replaces id
        // Declarators are initialised from left to right, which keeps the three reads in the order
        // of the arguments.
        std::string icon = readString(it), summary = readString(it), body = readString(it);
        std::string actions;
        if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
          dbus_message_iter_recurse(&it, &sub);
          // readString moves the inner iterator on, and the type stops being a string at the
          // array's end. The entries "default" and "Open" are logged as "default,Open".
          while (dbus_message_iter_get_arg_type(&sub) == DBUS_TYPE_STRING)
            actions += (actions.empty() ? "" : ",") + readString(sub);
        }
        dbus_uint32_t id = nextId++;
        line("Notify " + std::to_string(id) + " app=" + app + " icon=" + icon +
             " summary=" + summary + " body=" + body + " actions=" + actions);
        // The tap goes out before the answer, so that it is already waiting
        // in the game's connection when the game learns the id.
        if (activate) signal(bus, "ActionInvoked", id, "default", 0);
        reply = dbus_message_new_method_return(m);
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
      } else if (dbus_message_is_method_call(m, kInterface, "CloseNotification")) {
        dbus_uint32_t id = 0;
        dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
        line("Close " + std::to_string(id));
        reply = dbus_message_new_method_return(m);
        // Sent here rather than below so that the caller has its answer before NotificationClosed.
        // Clearing reply then keeps the shared code below from sending and releasing it again.
        dbus_connection_send(bus, reply, nullptr);
        dbus_message_unref(reply);
        reply = nullptr;
        signal(bus, "NotificationClosed", id, nullptr, 3);
      } else if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not offered");
      }
      if (reply) {
        dbus_connection_send(bus, reply, nullptr);
        dbus_message_unref(reply);
      }
      dbus_message_unref(m);
      dbus_connection_flush(bus);
    }
  }
  return 0;
}
