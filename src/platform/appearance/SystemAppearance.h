#pragma once

#include "platform/appearance/ColorScheme.h"

#include <QObject>

// The desktop's light/dark appearance, which the app follows while the theme is "System".
// Tests hand ThemeManager a fake; the app uses PortalAppearance.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemAppearance() override;

    virtual ColorScheme colorScheme() const = 0;

signals:
    void colorSchemeChanged();
};
