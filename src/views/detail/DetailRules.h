#pragma once

#include "lifecycle/EnhancementPhase.h"
#include "lifecycle/MeetingPhase.h"
#include "model/Meeting.h"
#include "model/TranscriptSegment.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The rules of the meeting detail column, as plain functions the views bind to through
// MeetingDetailController.
namespace DetailRules {

// Which page the detail shows. Recording and paused share one page, so pausing keeps what the
// user was typing.
enum class ViewKind { none, prepared, recording, ended, enhancing, complete };

// The meeting's display phase: the application state's own phase for its current meeting (it
// holds the freshest copy), the stored status for any other meeting, which is enhancing while
// its enhancement runs or waits (`isBeingEnhanced`). Never idle.
MeetingPhase detailPhase(const Meeting& meeting, const std::optional<QUuid>& currentMeetingID,
                         MeetingPhase currentPhase, bool isBeingEnhanced = false);
ViewKind viewKind(MeetingPhase phase);
QString viewKindName(ViewKind kind);

// Whether a page that comes on screen clears the last error. Not when the page replaces the
// prepared page of the same meeting: that is a start, which cleared the error itself when it
// began, so what stands in it now is the start's own failure.
bool clearsErrorOnAppear(ViewKind previousKind, const QUuid& previousMeeting, ViewKind kind, const QUuid& meeting);

// The segments the ended page previews: the live ones while this meeting is the current one and
// has any, otherwise its stored transcript's.
QList<TranscriptSegment> shownSegments(const Meeting& meeting, const std::optional<QUuid>& currentMeetingID,
                                       const QList<TranscriptSegment>& liveSegments);

struct PreviewRow {
    QString text;
    QString speaker;  // empty when the row shows no label
};
// The first `limit` segments; a row shows its speaker only where the speaker changes from the
// row before (a row after one without a speaker counts as a change). In a transcript that labels
// the user's lines "You", an unlabelled line is shown as the other side's (LiveSpeakers).
std::vector<PreviewRow> previewRows(const QList<TranscriptSegment>& segments, int limit);
// How many segments the preview leaves out.
int remainingSegments(int shown, int limit);

// The note text the bar stores: both ends trimmed of whitespace and line breaks; empty means
// nothing is stored.
QString noteToStore(const QString& typed);

// Why "Enhance with AI" cannot run for this meeting, empty when it can. `isCurrent` and
// `lifecycleBusy` (a meeting records, pauses or stops) come from the application state;
// `hasTranscript` counts the segments the enhancement would use. Another meeting's enhancement
// does not block: this one waits its turn.
QString enhanceBlockedReason(bool isCurrent, bool hasTranscript, bool lifecycleBusy);

// The enhancement card's derived values.
struct EnhancementView {
    QString stepText;
    double barValue = 0;
    bool indeterminate = false;  // generating with no progress reported yet (not while queued)
    QString errorMessage;        // empty unless failed
};
EnhancementView enhancementView(const EnhancementPhase& phase);
// A checklist step is done only while generating, with the progress strictly above it.
bool isStepDone(const EnhancementPhase& phase, double threshold);

// The recording page shares the height between its toolbar and its note bar (`available`)
// between the live transcript and the notes card. The notes card gets what its notes need
// (`notesWanted`) but never so much that the transcript keeps less than half of the height or
// less than kMinTranscriptHeight (when there is that much): beyond that the card scrolls. The
// height the notes card is given; the transcript takes the rest.
inline constexpr double kMinTranscriptHeight = 160;
double recordingNotesHeight(double available, double notesWanted);

}  // namespace DetailRules
