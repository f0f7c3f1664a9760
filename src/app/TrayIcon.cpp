/*
 * Keeps a system tray icon and its menu in step with the shell view model. The constructor
 * connects popover and update-command changes to rebuildMenu, and phase changes to updateSymbol.
 * The menu exists from construction, but the QSystemTrayIcon is created only by show(), and only
 * when a tray host exists. A trigger click asks for the popover at the icon's geometry, and
 * otherwise pops up the menu at the cursor. Menu actions call the view model directly or emit the
 * class's request signals.
 */
#include "app/TrayIcon.h"

#include "app/MenuBarPopoverModel.h"
#include "app/MenuBarSymbol.h"
#include "app/ShellViewModel.h"
#include "app/UpdateCommand.h"
#include "design/SymbolImage.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QPixmap>

namespace {
QString popoverText(const char* text)
{
    // Translated in the popover view's context, so the menu and the popover share translations.
    return QCoreApplication::translate("MenuBarPopoverView", text);
}

QIcon symbolIcon(const QString& name)
{
    // Tray hosts pick a size; render a few so none is scaled from a tiny one.
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    QIcon icon;
    // Renders one pixmap per common tray size, in the palette's window text colour.
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(SymbolImage::render(name, QSize(size, size), ink)));
    return icon;
}
}  // namespace

// The popover model is a child of this object; the menu has no parent and is owned through
// unique_ptr.
TrayIcon::TrayIcon(ShellViewModel& viewModel, UpdateCommand& updateCommand, QObject* parent)
    : QObject(parent), m_viewModel(&viewModel), m_updateCommand(updateCommand),
      m_popover(new MenuBarPopoverModel(this)), m_menu(std::make_unique<QMenu>())
{
    m_popover->setViewModel(&viewModel);
    connect(m_popover, &MenuBarPopoverModel::changed, this, &TrayIcon::rebuildMenu);
    connect(&viewModel, &ShellViewModel::phaseChanged, this, &TrayIcon::updateSymbol);
    connect(&updateCommand, &UpdateCommand::enabledChanged, this, &TrayIcon::rebuildMenu);
    // Before show() there is no icon, so this only records the symbol; the image is set when
    // show() runs updateSymbol again.
    updateSymbol();
    rebuildMenu();
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::show()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setToolTip(QStringLiteral("Lirra Notes"));
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
        // m_symbol already matches here, but the new icon has no image, so the check in
        // updateSymbol lets this call set it.
        updateSymbol();
    }
    m_icon->show();
    return true;
}

bool TrayIcon::isShown() const
{
    // False before show(), and whenever there is no tray host.
    return m_icon && m_icon->isVisible();
}

void TrayIcon::updateSymbol()
{
    // A destroyed view model reads as idle.
    const QString symbol = menuBarSymbol(m_viewModel ? m_viewModel->phase() : MeetingPhase::idle);
    // Skips only when the symbol is unchanged and any existing icon already shows an image.
    if (symbol == m_symbol && (!m_icon || !m_icon->icon().isNull()))
        return;
    m_symbol = symbol;
    if (m_icon)
        m_icon->setIcon(symbolIcon(symbol));
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a plain click opens anything; other activations are ignored here.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    const QRect where = m_icon ? m_icon->geometry() : QRect();
    // A host that does not report the icon's place gives an invalid rect, so the menu opens at the
    // pointer instead.
    if (where.isValid())
        emit popoverRequested(where);
    else
        m_menu->popup(QCursor::pos());
}

void TrayIcon::rebuildMenu()
{
    // The menu is the popover's content in menu form: header, controls, the four rows.
    const MenuBarPopoverModel::Header header = m_popover->header();
    QString state;
    // An unknown indicator leaves the state empty, giving a header like "title ·  · 0:42".
    if (header.indicator == QLatin1String("recording"))
        state = popoverText("Recording");
    else if (header.indicator == QLatin1String("paused"))
        state = popoverText("Paused");
    else if (header.indicator == QLatin1String("enhancing"))
        state = popoverText("Enhancing");
    const QString headerText = QStringLiteral("%1 \u00b7 %2 \u00b7 %3").arg(header.title, state, header.elapsed);
    // The shape holds every value that decides which actions exist, their labels and whether
    // update is enabled; the header text is left out, so it can change alone.
    const QString shape = QStringLiteral("%1/%2/%3/%4")
                              .arg(header.visible)
                              .arg(header.controls)
                              .arg(header.pauseResume)
                              .arg(m_updateCommand.isEnabled());
    // The clock ticks every second: while the menu keeps its shape only the header text changes,
    // so an open menu is not torn down under the pointer.
    if (shape == m_menuShape && !m_menu->actions().isEmpty()) {
        if (m_headerAction)
            m_headerAction->setText(headerText);
        return;
    }
    m_menuShape = shape;
    m_menu->clear();
    // clear() deletes the old actions, so the header pointer is dropped with them.
    m_headerAction = nullptr;
    if (header.visible) {
        QAction* title = m_menu->addAction(headerText);
        title->setEnabled(false);
        m_headerAction = title;
        if (header.controls) {
            QAction* pause = m_menu->addAction(symbolIcon(header.pauseResumeSymbol), header.pauseResume);
            // Checked on each trigger, because the view model may be destroyed while the menu
            // lives.
            connect(pause, &QAction::triggered, this, [this] {
                if (m_viewModel)
                    m_viewModel->togglePauseResume();
            });
            QAction* stop = m_menu->addAction(symbolIcon(QStringLiteral("stop.fill")), popoverText("Stop"));
            connect(stop, &QAction::triggered, this, [this] {
                if (m_viewModel)
                    m_viewModel->stopRecording();
            });
        }
        m_menu->addSeparator();
    }
    connect(m_menu->addAction(symbolIcon(QStringLiteral("macwindow")), popoverText("Open Lirra Notes")), &QAction::triggered, this,
            &TrayIcon::openMainRequested);
    connect(m_menu->addAction(symbolIcon(QStringLiteral("bolt.fill")), popoverText("Quick Meeting")), &QAction::triggered,
            this, &TrayIcon::quickMeetingRequested);
    m_menu->addSeparator();
    connect(m_menu->addAction(symbolIcon(QStringLiteral("gear")), popoverText("Settings…")), &QAction::triggered, this,
            &TrayIcon::preferencesRequested);
    QAction* update = m_menu->addAction(UpdateCommand::title());
    // The enabled state is fixed when the menu is built, which is why it is part of the shape.
    update->setEnabled(m_updateCommand.isEnabled());
    connect(update, &QAction::triggered, &m_updateCommand, &UpdateCommand::trigger);
    connect(m_menu->addAction(symbolIcon(QStringLiteral("power")), popoverText("Quit Lirra Notes")), &QAction::triggered, this,
            &TrayIcon::quitRequested);
}
