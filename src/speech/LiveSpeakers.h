#pragma once

#include "model/TranscriptSegment.h"

#include <QList>
#include <QString>

#include <optional>

// Whom a line of the live transcript is shown under, as a pure rule. The microphone's lines are
// the user's ("You") from the start; a line of the computer's audio is the other side's, and
// diarization names its speaker only some seconds later. Until it does, the line must not read
// as the user's: it continues the other side's block it follows, or, after one of the user's
// lines (or as the first line), opens a block of its own headed "Other side". Once diarization
// names it, it shows that name. The same labels are written to the recording's journal, so a
// transcript recovered after a crash reads as the live one did.
namespace LiveSpeakers {

// The label of a line of the other side whose speaker is not known yet.
QString otherSide();

// Whether a shown label is one of the other side's (any label but "You").
bool isOtherSide(const std::optional<QString>& shown);

// The label line `segment` is shown under. `fromSystem`: it was heard on the computer's audio
// (false also for lines whose source is not known, such as those of a transcript stored before);
// `previousShown`: what the line before it is shown under (none for the first line). A label the
// segment carries is shown as it is; an empty one counts as none.
std::optional<QString> shownSpeaker(const TranscriptSegment& segment, bool fromSystem,
                                    const std::optional<QString>& previousShown);

// shownSpeaker for every line of a list in order; `fromSystem` holds one flag per segment (a
// missing flag counts as false).
QList<std::optional<QString>> shownSpeakers(const QList<TranscriptSegment>& segments, const QList<bool>& fromSystem);

}  // namespace LiveSpeakers
