#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include <memory>

class MenuBarPopoverModel;
class QAction;
class QMenu;
class ShellViewModel;
class UpdateCommand;

// The menu-bar extra as a tray icon: its symbol follows the meeting phase; a click asks for
// the popover near the icon when the tray host tells where the icon is, and otherwise opens
// the same content as a menu (which is also the icon's context menu). Without a tray host it
// creates no icon and the app runs on without one.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(ShellViewModel& viewModel, UpdateCommand& updateCommand, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon when a tray host exists; returns whether it does.
    bool show();
    bool isShown() const;
    QString symbolName() const { return m_symbol; }
    QMenu* menu() const { return m_menu.get(); }
    QSystemTrayIcon* icon() const { return m_icon; }

signals:
    void popoverRequested(const QRect& iconGeometry);
    void openMainRequested();
    void quickMeetingRequested();
    void preferencesRequested();
    void quitRequested();

private:
    void updateSymbol();
    void rebuildMenu();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QPointer<ShellViewModel> m_viewModel;
    UpdateCommand& m_updateCommand;
    MenuBarPopoverModel* m_popover;
    QSystemTrayIcon* m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QString m_symbol;
    QString m_menuShape;
    QPointer<QAction> m_headerAction;
};
