#include "platform/foundation/Logging.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lirra Notes"));
    QLabel label(QStringLiteral("Lirra Notes"));
    label.resize(480, 200);
    label.show();
    return QApplication::exec();
}
