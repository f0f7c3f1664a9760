#include "views/recording/RecordingTexts.h"

#include <QKeySequence>

#include <cmath>

namespace RecordingTexts {
namespace {

// Whole seconds, or nothing when the value cannot be one. 2^53 keeps every whole second exact
// and far inside the 64-bit range.
std::optional<long long> wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9007199254740992.0)
        return std::nullopt;
    return static_cast<long long>(std::trunc(seconds));
}

}  // namespace

QString segmentTimestamp(double seconds)
{
    const auto t = wholeSeconds(seconds);
    if (!t)
        return QString::fromLatin1(kUnknownTime);
    return QString::asprintf("%02lld:%02lld", *t / 60, *t % 60);
}

QString toolbarClock(double seconds)
{
    const auto t = wholeSeconds(seconds);
    if (!t)
        return QString::fromLatin1(kUnknownTime);
    return QString::asprintf("%02lld:%02lld:%02lld", *t / 3600, (*t % 3600) / 60, *t % 60);
}

QString panelClock(double seconds)
{
    const auto t = wholeSeconds(seconds);
    if (!t)
        return QString::fromLatin1(kUnknownTime);
    if (*t < 3600)
        return QString::asprintf("%lld:%02lld", *t / 60, *t % 60);
    return QString::asprintf("%lld:%02lld:%02lld", *t / 3600, (*t % 3600) / 60, *t % 60);
}

bool showSpeaker(const std::optional<QString>& speaker, const std::optional<QString>& previousSpeaker)
{
    if (!speaker || speaker->isEmpty())
        return false;
    if (!previousSpeaker || previousSpeaker->isEmpty())
        return true;
    return *speaker != *previousSpeaker;
}

QString stopShortcutHint()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R).toString(QKeySequence::NativeText);
}

}  // namespace RecordingTexts
