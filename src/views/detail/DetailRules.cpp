/*
 * Pure decisions behind the meeting detail pages. They cover which phase and page a meeting shows,
 * and whether a page that appears clears the error. They also pick which segments the ended
 * preview lists and with which labels, why enhancement is blocked, what the enhancement card
 * shows, and how the recording page splits its height. No function here holds state: each result
 * comes from its arguments, so the controller can call them on every refresh and compare the
 * outcomes.
 */
#include "DetailRules.h"

#include "speech/LiveSpeakers.h"

#include <QCoreApplication>

#include <algorithm>

namespace DetailRules {

MeetingPhase detailPhase(const Meeting& meeting, const std::optional<QUuid>& currentMeetingID,
                         MeetingPhase currentPhase, bool isBeingEnhanced)
{
    // For the current meeting, the application state's phase wins, even over a running enhancement
    // of that meeting.
    if (currentMeetingID && *currentMeetingID == meeting.id)
        return currentPhase;
    // Another meeting shows enhancing only when it is completed; a stored recording or paused
    // status keeps its own phase even with isBeingEnhanced set.
    if (meeting.status == MeetingStatus::completed && isBeingEnhanced)
        return MeetingPhase::enhancing;
    switch (meeting.status) {
    case MeetingStatus::draft:
        return MeetingPhase::prepared;
    case MeetingStatus::recording:
        return MeetingPhase::recording;
    case MeetingStatus::paused:
        return MeetingPhase::paused;
    case MeetingStatus::completed:
        // A completed meeting with enhanced notes is complete; without them it is ended.
        return meeting.enhancedNotes ? MeetingPhase::complete : MeetingPhase::ended;
    }
    // Reached only for a status value outside the listed cases.
    return MeetingPhase::prepared;
}

ViewKind viewKind(MeetingPhase phase)
{
    switch (phase) {
    case MeetingPhase::idle:
        return ViewKind::none;
    case MeetingPhase::prepared:
        return ViewKind::prepared;
    case MeetingPhase::recording:
    case MeetingPhase::paused:
        return ViewKind::recording;
    case MeetingPhase::ended:
        return ViewKind::ended;
    case MeetingPhase::enhancing:
        return ViewKind::enhancing;
    case MeetingPhase::complete:
        return ViewKind::complete;
    }
    return ViewKind::none;
}

QString viewKindName(ViewKind kind)
{
    switch (kind) {
    case ViewKind::none:
        return QStringLiteral("none");
    case ViewKind::prepared:
        return QStringLiteral("prepared");
    case ViewKind::recording:
        return QStringLiteral("recording");
    case ViewKind::ended:
        return QStringLiteral("ended");
    case ViewKind::enhancing:
        return QStringLiteral("enhancing");
    case ViewKind::complete:
        return QStringLiteral("complete");
    }
    return QStringLiteral("none");
}

bool clearsErrorOnAppear(ViewKind previousKind, const QUuid& previousMeeting, ViewKind kind, const QUuid& meeting)
{
    // Only the step from prepared to recording of the same meeting keeps the error. For example,
    // prepared of meeting A followed by recording of meeting B clears it.
    return !(previousKind == ViewKind::prepared && kind == ViewKind::recording && previousMeeting == meeting);
}

QList<TranscriptSegment> shownSegments(const Meeting& meeting, const std::optional<QUuid>& currentMeetingID,
                                       const QList<TranscriptSegment>& liveSegments)
{
    // Live segments are used only when there are some, so a current meeting with none yet falls
    // back to its stored transcript.
    if (currentMeetingID && *currentMeetingID == meeting.id && !liveSegments.isEmpty())
        return liveSegments;
    if (!meeting.transcript)
        return {};
    return QList<TranscriptSegment>(meeting.transcript->segments.begin(), meeting.transcript->segments.end());
}

std::vector<PreviewRow> previewRows(const QList<TranscriptSegment>& segments, int limit)
{
    std::vector<PreviewRow> rows;
    // A negative limit counts as 0, and the count never exceeds the segments: 3 segments with
    // limit 5 give 3 rows.
    const int count = std::min<int>(int(segments.size()), std::max(limit, 0));
    rows.reserve(count);
    // The microphone's lines carry "You" from the moment they are made, so where a transcript
    // holds any, a line without a label is the other side's, not yet named by diarization (the
    // stop's last pass, or a recording that never had one): it must not read as the user's.
    const QList<TranscriptSegment> shownPart = segments.mid(0, count);
    // Only the shown part decides, so a microphone line beyond the limit does not change how the
    // shown lines are labelled.
    const bool labelsTheUser = std::any_of(shownPart.begin(), shownPart.end(), [](const TranscriptSegment& s) {
        return s.speaker == TranscriptSegment::microphoneSpeaker();
    });
    QList<bool> fromSystem;
    fromSystem.reserve(count);
    for (const TranscriptSegment& s : shownPart)
        fromSystem.append(labelsTheUser && (!s.speaker || s.speaker->isEmpty()));
    const QList<std::optional<QString>> shown = LiveSpeakers::shownSpeakers(shownPart, fromSystem);
    for (int i = 0; i < count; ++i) {
        // A label shows where the speaker changes. For shown speakers A, A, none, A, rows 0 and 3
        // get labels: row 1 repeats A, row 2 has none, and row 3 follows a row without a speaker.
        const bool changed = i == 0 || !shown[i - 1] || shown[i - 1] != shown[i];
        rows.push_back({shownPart[i].text, shown[i] && changed ? *shown[i] : QString()});
    }
    return rows;
}

int remainingSegments(int shown, int limit)
{
    // Never negative: 3 shown with limit 5 leaves 0, and 12 shown with limit 5 leaves 7.
    return std::max(shown - limit, 0);
}

QString noteToStore(const QString& typed)
{
    return typed.trimmed();
}

QString enhanceBlockedReason(bool isCurrent, bool hasTranscript, bool lifecycleBusy)
{
    // A missing transcript outranks a busy lifecycle, so only one reason shows at a time.
    if (!hasTranscript)
        return QCoreApplication::translate("EndedStateView",
                                           "No transcript was recorded for this meeting, so there is nothing to enhance.");
    // A busy lifecycle blocks only meetings that are not current.
    if (!isCurrent && lifecycleBusy)
        return QCoreApplication::translate("EndedStateView",
                                           "Another meeting is being recorded. Enhance this one when it is done.");
    return {};
}

EnhancementView enhancementView(const EnhancementPhase& phase)
{
    EnhancementView view;
    switch (phase.kind()) {
    case EnhancementPhase::Kind::generating:
        view.stepText = phase.currentStep();
        view.barValue = phase.progress();
        // Progress of 0, or NaN, which fails the comparison, makes the bar indeterminate; any
        // positive progress gives a determinate bar.
        view.indeterminate = !(phase.progress() > 0.0);
        break;
    case EnhancementPhase::Kind::failed:
        view.errorMessage = phase.message();
        break;
    case EnhancementPhase::Kind::queued:
        // Nothing moves while it waits: an empty bar, not the working sweep.
        view.stepText = QCoreApplication::translate("EnhancementProgressView",
                                                    "Waiting for another meeting's notes to be finished...");
        break;
    case EnhancementPhase::Kind::idle:
    case EnhancementPhase::Kind::complete:
        break;
    }
    return view;
}

bool isStepDone(const EnhancementPhase& phase, double threshold)
{
    // The comparison is strict: with thresholds 0.25 and 0.5, progress 0.5 marks only the first
    // step done. A queued, failed or complete phase marks no step done.
    return phase.kind() == EnhancementPhase::Kind::generating && phase.progress() > threshold;
}

double recordingNotesHeight(double available, double notesWanted)
{
    // Zero, negative or NaN inputs give the notes no height.
    if (!(available > 0) || !(notesWanted > 0))
        return 0;
    // The transcript keeps at least half the height and at least kMinTranscriptHeight, capped at
    // all that is available. With 600 available it keeps 300, with 250 it keeps 160, and with 100
    // it keeps 100.
    const double transcript = std::max(std::min(available, kMinTranscriptHeight), available / 2);
    // The notes get what they want up to the remainder: with 600 available and 400 wanted they get
    // 300, and with 100 available they get none.
    return std::clamp(notesWanted, 0.0, std::max(0.0, available - transcript));
}

}  // namespace DetailRules
