/*
 * Decides whether a transcript row repeats its speaker label, and writes the stop-recording
 * shortcut in this platform's own key notation; both functions keep no state.
 */
#include "views/recording/RecordingTexts.h"

#include <QKeySequence>

namespace RecordingTexts {

bool showSpeaker(const std::optional<QString>& speaker, const std::optional<QString>& previousSpeaker)
{
    if (!speaker || speaker->isEmpty())
        return false;
    if (!previousSpeaker || previousSpeaker->isEmpty())
        return true;
    // The comparison is exact and case-sensitive, so "A" after "a" shows its label again.
    return *speaker != *previousSpeaker;
}

QString stopShortcutHint()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R).toString(QKeySequence::NativeText);
}

}  // namespace RecordingTexts
