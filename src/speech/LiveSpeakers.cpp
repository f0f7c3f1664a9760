#include "speech/LiveSpeakers.h"

namespace LiveSpeakers {

QString otherSide()
{
    return QStringLiteral("Other side");
}

bool isOtherSide(const std::optional<QString>& shown)
{
    return shown && !shown->isEmpty() && *shown != TranscriptSegment::microphoneSpeaker();
}

std::optional<QString> shownSpeaker(const TranscriptSegment& segment, bool fromSystem,
                                    const std::optional<QString>& previousShown)
{
    if (segment.speaker && !segment.speaker->isEmpty())
        return segment.speaker;
    if (!fromSystem)
        return std::nullopt;
    // Not named yet: the other side's block it follows goes on (its speaker most often goes on
    // talking, so the line rarely changes block when it is named); after the user, its own.
    return isOtherSide(previousShown) ? previousShown : std::optional<QString>(otherSide());
}

QList<std::optional<QString>> shownSpeakers(const QList<TranscriptSegment>& segments, const QList<bool>& fromSystem)
{
    QList<std::optional<QString>> shown;
    shown.reserve(segments.size());
    std::optional<QString> previous;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        previous = shownSpeaker(segments.at(i), fromSystem.value(i, false), previous);
        shown.append(previous);
    }
    return shown;
}

}  // namespace LiveSpeakers
