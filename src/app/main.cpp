#include "platform/foundation/Logging.h"
#include "storage/DatabaseManager.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// Until the full interface lands: open the store (creating it and the sample meetings on
// first run) and show how many meetings it holds.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lirra Notes"));
    QApplication::setOrganizationName(QStringLiteral("com.taldrix.lirra-notes"));

    DatabaseManager& store = DatabaseManager::shared();
    QString status;
    try {
        store.insertSampleData();
        store.cleanupStaleMeetings();
        const auto meetings = store.fetchMeetings();
        status = QApplication::translate("App", "%n meeting(s) in your library", nullptr, int(meetings.size()));
    } catch (const UserFacingError& e) {
        status = e.description();
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Lirra Notes"));
    auto* layout = new QVBoxLayout(&window);
    auto* title = new QLabel(QStringLiteral("Lirra Notes"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    title->setFont(big);
    auto* count = new QLabel(status);
    count->setObjectName(QStringLiteral("meetingCount"));
    count->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addWidget(count);
    window.resize(480, 200);
    window.show();
    return QApplication::exec();
}
