#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

// The few questions the app asks a Wayland compositor itself, on a short connection of its own
// beside Qt's: which globals it offers (an input seat or not), before Qt connects; and a fresh
// activation token, where the desktop gave none. It speaks Wayland's wire format directly
// (each message: the object's id, the message's size in bytes in the high 16 bits of the next
// word and its opcode in the low 16, then its arguments in 32-bit words, all in the host's byte
// order), so that it needs no client library where Qt's Wayland plugin is not installed.
namespace WaylandWire {

// Where a client connects for the Wayland display `name` (WAYLAND_DISPLAY, "wayland-0" when not
// set): the name itself when absolute, else in `runtimeDir`; empty when that is needed and empty.
QString socketPath(const QString& name, const QString& runtimeDir);

// A request's arguments: a number (uint, object or new id) or a string (without its NUL).
using Argument = std::variant<quint32, QByteArray>;
QByteArray message(quint32 object, quint16 opcode, const QList<Argument>& arguments = {});

struct Event {
    quint32 object = 0;
    quint16 opcode = 0;
    QByteArray arguments;
};
enum class Read { event, incomplete, malformed };
// The event at `at` in `bytes`; `at` moves past it. incomplete: its end has not come yet.
Read nextEvent(QByteArrayView bytes, qsizetype& at, Event& event);
// An event's arguments, read in order; nullopt past the end or for a malformed string.
class Arguments {
public:
    explicit Arguments(QByteArrayView bytes) : m_bytes(bytes) {}
    std::optional<quint32> number();
    std::optional<QByteArray> string();

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// A global the compositor announces.
struct Global {
    quint32 name = 0;
    QByteArray interface;
    quint32 version = 0;
};

// The objects the app makes on its connection, in this order.
inline constexpr quint32 kDisplay = 1;
inline constexpr quint32 kRegistry = 2;
inline constexpr quint32 kSyncCallback = 3;

// One connection to a compositor's socket; blocking, each read bounded by a deadline.
class Connection {
public:
    explicit Connection(const QString& socketPath);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool send(const QByteArray& bytes);
    // Hands each event to `handle` until it returns true (then true), or until the deadline,
    // the end of the connection, a malformed message or a protocol error (then false).
    bool readUntil(const std::function<bool(const Event&)>& handle, QDeadlineTimer deadline);
    // Asks for the registry and lists the globals announced up to a sync's answer; nullopt when
    // the compositor did not answer in time.
    std::optional<QList<Global>> globals(QDeadlineTimer deadline);

private:
    int m_fd = -1;
    QByteArray m_received;
};

// A new activation token from the compositor at `socketPath` for the application `appId`, made
// without a seat's serial (the compositor decides what it allows with it: often to mark the
// window as wanting attention); empty where it offers no xdg_activation_v1 or does not answer.
QString activationToken(const QString& socketPath, const QString& appId, std::chrono::milliseconds timeout);

}  // namespace WaylandWire
