/*
 * Speaks the Wayland wire protocol over a plain Unix socket for two short blocking exchanges.
 * message() encodes requests and Connection::send writes them whole. Connection::readUntil buffers
 * received bytes, splits them into Events with nextEvent and hands each to a callback, while
 * Arguments decodes an event's words and strings. globals() lists the registry's globals up to a
 * sync answer, and activationToken builds on it to bind xdg_activation_v1 and ask for a token.
 * Object ids are fixed by creation order: display 1, registry 2, sync callback 3, activation 4,
 * token 5.
 */
#include "app/WaylandWire.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace WaylandWire {

namespace {

// wl_display
constexpr quint16 kDisplaySync = 0;
constexpr quint16 kDisplayGetRegistry = 1;
constexpr quint16 kDisplayErrorEvent = 0;
// wl_registry
constexpr quint16 kRegistryBind = 0;
constexpr quint16 kRegistryGlobalEvent = 0;
// wl_callback
constexpr quint16 kCallbackDoneEvent = 0;
// xdg_activation_v1 and xdg_activation_token_v1
constexpr quint16 kActivationGetToken = 1;
constexpr quint16 kTokenSetAppId = 1;
constexpr quint16 kTokenCommit = 3;
constexpr quint16 kTokenDoneEvent = 0;
// New ids this client assigns, continuing after kSyncCallback (3) in the order activationToken
// creates them.
constexpr quint32 kActivation = 4;
constexpr quint32 kToken = 5;

void appendWord(QByteArray& bytes, quint32 word)
{
    // Copies the word's own bytes, so it goes out in host byte order as the wire format requires.
    bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
}

quint32 wordAt(QByteArrayView bytes, qsizetype at)
{
    quint32 word = 0;
    // memcpy allows unaligned offsets; the caller must ensure four bytes exist at `at`.
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
}

}  // namespace

// Example: name "" and runtimeDir "/tmp/r" give "/tmp/r/wayland-0"; name "/x/sock" is returned
// unchanged whatever runtimeDir is.
QString socketPath(const QString& name, const QString& runtimeDir)
{
    const QString display = name.isEmpty() ? QStringLiteral("wayland-0") : name;
    if (display.startsWith(QLatin1Char('/')))
        return display;
    if (runtimeDir.isEmpty())
        return {};
    return runtimeDir + QLatin1Char('/') + display;
}

// Example: message(1, 1, {2}) is three words: 1, (12 << 16) | 1, and 2. A string "ab" adds length
// 3, then 'a', 'b', NUL and one pad byte, eight bytes in all.
QByteArray message(quint32 object, quint16 opcode, const QList<Argument>& arguments)
{
    QByteArray body;
    for (const Argument& argument : arguments) {
        if (const auto* number = std::get_if<quint32>(&argument)) {
            appendWord(body, *number);
        } else {
            // Its length with the closing NUL, then its bytes, padded to a whole word.
            const QByteArray& text = std::get<QByteArray>(argument);
            appendWord(body, quint32(text.size() + 1));
            body.append(text);
            body.append(char(0));
            while (body.size() % 4 != 0)
                body.append(char(0));
        }
    }
    QByteArray bytes;
    appendWord(bytes, object);
    // The size counts the 8-byte header as well as the body.
    appendWord(bytes, (quint32(8 + body.size()) << 16) | opcode);
    return bytes + body;
}

// Peeks at the header without moving `at`, so an incomplete event can be retried once more bytes
// arrive; a size under 8 or not a multiple of 4 cannot be a valid message.
Read nextEvent(QByteArrayView bytes, qsizetype& at, Event& event)
{
    if (bytes.size() - at < 8)
        return Read::incomplete;
    const quint32 size = wordAt(bytes, at + 4) >> 16;
    if (size < 8 || size % 4 != 0)
        return Read::malformed;
    if (bytes.size() - at < qsizetype(size))
        return Read::incomplete;
    event.object = wordAt(bytes, at);
    event.opcode = quint16(wordAt(bytes, at + 4) & 0xffff);
    event.arguments = bytes.sliced(at + 8, qsizetype(size) - 8).toByteArray();
    at += size;
    return Read::event;
}

std::optional<quint32> Arguments::number()
{
    if (m_bytes.size() - m_at < 4)
        return std::nullopt;
    const quint32 value = wordAt(m_bytes, m_at);
    m_at += 4;
    return value;
}

std::optional<QByteArray> Arguments::string()
{
    const std::optional<quint32> length = number();
    // A null string has length 0; a string ends with a NUL within its length.
    if (!length || *length == 0 || qsizetype(*length) > m_bytes.size() - m_at || m_bytes[m_at + *length - 1] != '\0')
        return std::nullopt;
    QByteArray text = m_bytes.sliced(m_at, qsizetype(*length) - 1).toByteArray();
    // Skips the string and its padding: a length of 3 advances by (3 + 3) / 4 * 4 = 4 bytes.
    m_at += (qsizetype(*length) + 3) / 4 * 4;
    // Padding that would run past the data makes the string malformed.
    if (m_at > m_bytes.size())
        return std::nullopt;
    return text;
}

// On any failure m_fd stays -1, so isOpen() is false and send() and readUntil() return false.
// sun_path must keep room for its closing NUL, hence >=; SOCK_CLOEXEC keeps the socket out of
// child processes.
Connection::Connection(const QString& socketPath)
{
    const QByteArray encoded = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address.sun_path)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

Connection::~Connection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Connection::send(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; the loop resumes
        // after partial sends and EINTR.
        const ssize_t count = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        sent += count;
    }
    return m_fd >= 0;
}

// Events left in m_received by an earlier call are handled before polling, so a second call sees
// what the first read past.
bool Connection::readUntil(const std::function<bool(const Event&)>& handle, QDeadlineTimer deadline)
{
    if (m_fd < 0)
        return false;
    qsizetype at = 0;
    while (true) {
        Event event;
        const Read read = nextEvent(m_received, at, event);
        if (read == Read::malformed)
            return false;
        if (read == Read::event) {
            if (event.object == kDisplay && event.opcode == kDisplayErrorEvent)
                return false;
            if (handle(event)) {
                // Drops only up to the accepted event; any later ones stay buffered for the next
                // call.
                m_received.remove(0, at);
                return true;
            }
            continue;
        }
        // Discards handled bytes but keeps a partial event at the front, to be completed by the
        // next recv.
        m_received.remove(0, at);
        at = 0;
        pollfd readable{m_fd, POLLIN, 0};
        // An expired deadline gives 0, so poll returns at once with no data and the read fails.
        const int ready = ::poll(&readable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 means the compositor closed the connection.
        if (count <= 0)
            return false;
        m_received.append(buffer, qsizetype(count));
    }
}

std::optional<QList<Global>> Connection::globals(QDeadlineTimer deadline)
{
    // Both requests go in one send; the compositor answers the sync only after it has sent the
    // registry's globals, so the callback's done event marks the end of the list.
    if (!send(message(kDisplay, kDisplayGetRegistry, {kRegistry}) + message(kDisplay, kDisplaySync, {kSyncCallback})))
        return std::nullopt;
    QList<Global> found;
    bool malformed = false;
    const bool done = readUntil(
        [&](const Event& event) {
            if (event.object == kRegistry && event.opcode == kRegistryGlobalEvent) {
                Arguments arguments(event.arguments);
                const auto name = arguments.number();
                const auto interface = arguments.string();
                const auto version = arguments.number();
                if (!name || !interface || !version) {
                    malformed = true;
                    // Returning true stops reading at once; the flag then turns the result into
                    // nullopt.
                    return true;
                }
                found.append({*name, *interface, *version});
            }
            return event.object == kSyncCallback && event.opcode == kCallbackDoneEvent;
        },
        deadline);
    if (!done || malformed)
        return std::nullopt;
    return found;
}

QString activationToken(const QString& socketPath, const QString& appId, std::chrono::milliseconds timeout)
{
    // One deadline covers the connect, registry round trip and token answer together.
    const QDeadlineTimer deadline(timeout);
    Connection connection(socketPath);
    const std::optional<QList<Global>> globals = connection.globals(deadline);
    if (!globals)
        return {};
    const auto activation = std::find_if(globals->cbegin(), globals->cend(),
                                         [](const Global& global) { return global.interface == "xdg_activation_v1"; });
    if (activation == globals->cend())
        return {};
    // No seat and serial: the token asks for nothing more than the compositor grants any client.
    QByteArray requests = message(kRegistry, kRegistryBind, {activation->name, QByteArray("xdg_activation_v1"), 1u, kActivation});
    requests += message(kActivation, kActivationGetToken, {kToken});
    if (!appId.isEmpty())
        requests += message(kToken, kTokenSetAppId, {appId.toUtf8()});
    requests += message(kToken, kTokenCommit);
    if (!connection.send(requests))
        return {};
    QString token;
    // The result is not checked: on timeout or failure `token` stays empty, and a missing or
    // malformed string also yields an empty token.
    connection.readUntil(
        [&token](const Event& event) {
            if (event.object != kToken || event.opcode != kTokenDoneEvent)
                return false;
            Arguments arguments(event.arguments);
            token = QString::fromUtf8(arguments.string().value_or(QByteArray()));
            return true;
        },
        deadline);
    return token;
}

}  // namespace WaylandWire
