#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// For automated runs only (the end-to-end road): answers questions about what the app's
// windows show, on a local socket whose path the environment variable LIRRA_AUTOMATION_SOCKET
// names. Without that variable nothing listens. One request per line, one JSON answer per line:
//   texts     every text the visible windows draw (the views' own strings), by window
//   focus     the item that has the keyboard focus (and the Tab stop it belongs to)
//   controls  the controls in the accessibility tree, with the item a Tab press must reach for
//             each (itself, or the list or box that hands the keys on)
class AutomationProbe : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSocketVariable = "LIRRA_AUTOMATION_SOCKET";

    // Listens when the variable is set; otherwise does nothing.
    explicit AutomationProbe(QObject* parent = nullptr);
    bool isListening() const;

    // The answer to one request line (also for tests).
    static QByteArray answer(const QByteArray& request);

private:
    void onConnection();
    QLocalServer* m_server = nullptr;
};
