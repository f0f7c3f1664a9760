#pragma once

#include "platform/appearance/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>
#include <QVariant>

class QDBusPendingCallWatcher;

// Follows the XDG desktop portal's "org.freedesktop.appearance" "color-scheme" setting on the
// session bus: 1 (prefer dark) is dark, 0 (no preference) and 2 (prefer light) are light.
// Light until the portal answers, and light for good when no portal (or no bus) is there.
// Reads with ReadOne, falling back to the older Read (which wraps the value in a second
// variant) for portals before version 2, then follows SettingChanged live. Main thread.
class PortalAppearance : public SystemAppearance {
    Q_OBJECT
public:
    explicit PortalAppearance(QObject* parent = nullptr);
    // For tests: a given connection (a private bus) and portal service name.
    PortalAppearance(const QDBusConnection& bus, const QString& service, QObject* parent = nullptr);

    ColorScheme colorScheme() const override { return m_scheme; }
    // True once the first read has been answered (or has failed).
    bool settled() const { return m_settled; }

    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";
    static constexpr const char* kNamespace = "org.freedesktop.appearance";
    static constexpr const char* kKey = "color-scheme";

    // The scheme a portal value stands for (a nested variant is unwrapped first).
    static ColorScheme schemeFromPortalValue(const QVariant& value);

signals:
    void settledChanged();

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void start();
    void read(const QString& method);
    void onReadFinished(QDBusPendingCallWatcher* watcher, const QString& method);
    void apply(ColorScheme scheme);
    void settle();

    QDBusConnection m_bus;
    QString m_service;
    ColorScheme m_scheme = ColorScheme::light;
    bool m_settled = false;
    bool m_changedSinceRead = false;
};
