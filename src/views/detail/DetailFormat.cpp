/*
 * Builds the recording key hint with QKeySequence's native text for this desktop.
 */
#include "DetailFormat.h"

#include <QKeySequence>

namespace DetailFormat {

QString recordShortcutText()
{
    return QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText);
}

}  // namespace DetailFormat
