#include "shell/platform/MessageBuses.h"

#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "shell/foundation/Log.h"

namespace pf {

namespace {

using Clock = std::chrono::steady_clock;

// An address every connection to fails at once: /dev/null is no socket (ECONNREFUSED).
constexpr const char* kRefusingAddress = "unix:path=/dev/null";

struct Bus {
    const char* name;
    const char* variable;
    const char* without;  // what the game goes without when it leaves the bus out
};

constexpr Bus kSession = {
    "session", "DBUS_SESSION_BUS_ADDRESS",
    "the desktop is not asked to keep the screen saver off, typed text goes without an input method, and the "
    "system bus, which SDL reaches only along with this one, is not used either"};
constexpr Bus kSystem = {"system", "DBUS_SYSTEM_BUS_ADDRESS",
                         "the battery's state is read from the system's files rather than its power service, and "
                         "threads get no raised priority from it"};

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The address the library connects to for the session bus, found as it finds it: the
// variable, else the per-user bus under XDG_RUNTIME_DIR when it is this user's socket, else
// a bus launched on demand (empty: that one is not asked beforehand).
std::string SessionAddress() {
    std::string address = Variable(kSession.variable);
    if (!address.empty()) return address;
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    if (runtime.empty()) return "";
    const std::string path = runtime + "/bus";
    struct stat socket;
    if (lstat(path.c_str(), &socket) != 0 || socket.st_uid != getuid() || !S_ISSOCK(socket.st_mode)) return "";
    char* escaped = dbus_address_escape_value(path.c_str());
    if (!escaped) return "";
    address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

// The system bus: the variable, else the library's default.
std::string SystemAddress() {
    const std::string address = Variable(kSystem.variable);
    return address.empty() ? "unix:path=/run/dbus/system_bus_socket" : address;
}

// Whether the address can be asked within a bound: every entry a socket (or a program)
// to connect to. One that launches a bus (autolaunch:) runs a program and waits for it.
bool Askable(const std::string& address) {
    DBusAddressEntry** entries = nullptr;
    int count = 0;
    DBusError error;
    dbus_error_init(&error);
    if (!dbus_parse_address(address.c_str(), &entries, &count, &error)) {
        dbus_error_free(&error);
        // The library refuses it at once as SDL's connection's address too.
        return false;
    }
    bool askable = count > 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(dbus_address_entry_get_method(entries[i]), "autolaunch") == 0) askable = false;
    dbus_address_entries_free(entries);
    return askable;
}

int MsLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(0, left));
}

enum class Reply { Answers, Refuses, Silent };

// How the bus at `address` takes a connection until `end`: the connection, its
// authentication and the bus's answer to hello, as SDL's start makes them. The
// authentication and the hello are bounded by `end` (the library's own registration waits
// without a bound while it authenticates, holding a lock of the whole library); the
// connect is not, which AskWithin sees to. An error the bus sends back is an answer; a
// connection refused, failed or closed is a refusal.
Reply Ask(const std::string& address, Clock::time_point end) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection) {
        dbus_error_free(&error);
        return Reply::Refuses;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    while (!dbus_connection_get_is_authenticated(connection) && dbus_connection_get_is_connected(connection) &&
           MsLeft(end) > 0)
        dbus_connection_read_write(connection, MsLeft(end));
    Reply reply = Reply::Silent;
    if (!dbus_connection_get_is_connected(connection)) {
        reply = Reply::Refuses;
    } else if (dbus_connection_get_is_authenticated(connection)) {
        DBusMessage* hello =
            dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
        DBusMessage* answer =
            hello ? dbus_connection_send_with_reply_and_block(connection, hello, std::max(1, MsLeft(end)), &error)
                  : nullptr;
        if (answer) {
            reply = Reply::Answers;
            dbus_message_unref(answer);
        } else if (!hello) {
            reply = Reply::Refuses;
        } else if (!dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) &&
                   !dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT)) {
            reply = dbus_connection_get_is_connected(connection) ? Reply::Answers : Reply::Refuses;
        }
        if (hello) dbus_message_unref(hello);
        dbus_error_free(&error);
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return reply;
}

// Ask, bounded as a whole: the library's connect has no bound of its own (a local socket
// whose daemon no longer accepts, once its backlog is full; a TCP peer that drops the
// handshake; a host name to look up), so the asking is made on a thread of its own. One
// that has not answered shortly after `end` is taken for silent and left to finish, or
// not, on its own; it holds nothing of the caller's and reads no environment.
Reply AskWithin(const std::string& address, Clock::time_point end) {
    struct Asking {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        Reply reply = Reply::Silent;
    };
    // Made before a second thread uses the library.
    if (!dbus_threads_init_default()) return Ask(address, end);
    auto asking = std::make_shared<Asking>();
    try {
        std::thread([asking, address, end] {
            const Reply reply = Ask(address, end);
            std::lock_guard<std::mutex> lock(asking->mutex);
            asking->reply = reply;
            asking->answered = true;
            asking->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return Ask(address, end);
    }
    // Ask's own steps end by `end`; a little more lets it close the connection.
    std::unique_lock<std::mutex> lock(asking->mutex);
    asking->done.wait_until(lock, end + std::chrono::milliseconds(200), [&] { return asking->answered; });
    return asking->reply;
}

// Asks the bus at `address` and leaves it out when it is silent. Answers whether SDL's
// connection to it will come about (or may: a bus launched on demand).
bool Connects(const Bus& bus, const std::string& address, int ms) {
    if (address.empty() || !Askable(address)) return true;
    switch (AskWithin(address, Clock::now() + std::chrono::milliseconds(ms))) {
        case Reply::Answers: return true;
        case Reply::Refuses: return false;
        case Reply::Silent: break;
    }
    DebugStream() << "MessageBuses - the " << bus.name << " bus ('" << address << "') did not answer within " << ms
                  << " ms: the game runs without it (" << bus.without << ")";
    setenv(bus.variable, kRefusingAddress, 1);
    return false;
}

}  // namespace

void LeaveOutBusesThatDoNotAnswer(int ms) {
    static bool asked = false;
    if (asked) return;
    asked = true;
    // SDL connects to the system bus only once it has the session bus.
    if (Connects(kSession, SessionAddress(), ms)) Connects(kSystem, SystemAddress(), ms);
}

}  // namespace pf
