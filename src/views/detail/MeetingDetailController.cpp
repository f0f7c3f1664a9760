/*
 * Drives the meeting detail column. It follows one meeting by identifier and copies it out of the
 * view model's list on every refresh. From that copy it derives the page phase, the three
 * transcript lists, the action items and the enhancement texts. Every view-model signal that could
 * change what the pages show calls refresh, which compares the new copy with the old one and
 * updates a list or emits changed only where something differs. User actions go back to the view
 * model or its coordinators for the meeting held in m_meeting.
 */
#include "MeetingDetailController.h"

#include "DetailFormat.h"
#include "platform/foundation/DateTexts.h"
#include "lifecycle/EnhancementCoordinator.h"
#include "lifecycle/MeetingLifecycleCoordinator.h"
#include "lifecycle/MeetingViewModel.h"
#include "lifecycle/NotesCoordinator.h"
#include "platform/foundation/Uuid.h"

namespace {

// The segment's identifier goes into the row as text, with whatever speaker label the caller
// chooses.
TranscriptRowsModel::Row row(const TranscriptSegment& segment, QString speaker)
{
    return {Uuid::toText(segment.id), segment.text, std::move(speaker)};
}

// What the transcript lists hold while a long transcript is being read: one row without an
// identifier or a speaker.
TranscriptRowsModel::Row loadingRow()
{
    return {QString(), MeetingDetailController::tr("Loading transcript…"), QString()};
}

}  // namespace

MeetingDetailController::MeetingDetailController(QObject* parent) : QObject(parent) {}

QObject* MeetingDetailController::model() const
{
    return m_model;
}

void MeetingDetailController::setModel(QObject* model)
{
    // Anything that is not a MeetingViewModel counts as no model.
    auto* vm = qobject_cast<MeetingViewModel*>(model);
    if (vm == m_model)
        return;
    // Signals from the old model itself stop reaching this controller before the new one is wired.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = vm;
    if (vm) {
        // Enhancements of meetings that are not the current one show on their own pages too.
        connect(&vm->enhancementCoordinator(), &EnhancementCoordinator::enhancementChanged, this,
                &MeetingDetailController::refresh);
        // Each of these signals runs a full refresh; refresh then skips every update that would
        // change nothing shown.
        for (auto signal : {&MeetingViewModel::meetingsChanged, &MeetingViewModel::currentMeetingChanged,
                            &MeetingViewModel::phaseChanged, &MeetingViewModel::isEnhancingChanged,
                            &MeetingViewModel::liveSegmentsChanged, &MeetingViewModel::enhancementProgressChanged,
                            &MeetingViewModel::transcriptChanged})
            connect(vm, signal, this, &MeetingDetailController::refresh);
    }
    emit modelChanged();
    // This also runs when the model is cleared, which drops the meeting and empties every list.
    refresh();
}

void MeetingDetailController::setMeetingId(const QString& id)
{
    if (id == m_meetingId)
        return;
    // This is sent before the identifier moves, so listeners still see the old meeting.
    emit meetingAboutToChange();
    m_meetingId = id;
    // The meeting first: a page built on the identifier's change must find its own meeting.
    refresh();
    emit meetingIdChanged();
}

std::optional<QUuid> MeetingDetailController::currentMeetingID() const
{
    // With no model, or no current meeting, nothing is current.
    if (!m_model || !m_model->currentMeeting())
        return std::nullopt;
    return m_model->currentMeeting()->id;
}

bool MeetingDetailController::isCurrent() const
{
    // The optionals are compared, so no meeting is current when the model has none.
    return m_meeting && currentMeetingID() == m_meeting->id;
}

void MeetingDetailController::refresh()
{
    std::optional<Meeting> meeting;
    if (m_model) {
        if (const auto id = Uuid::parse(m_meetingId)) {
            // The list holds transcripts only of the meetings a view has opened: this one's is
            // read now, or, when it takes long to decode, off the main thread (shown as being
            // read meanwhile). Its change comes back here through meetingsChanged, which has
            // then done this refresh; the rest of this one finds nothing new.
            m_model->openTranscript(*id);
            for (const Meeting& listed : m_model->meetings()) {
                if (listed.id == *id) {
                    meeting = listed;
                    break;
                }
            }
        }
    }
    // The copies are compared whole, so a change in any field counts, including a new title or
    // status.
    const bool meetingChanged = meeting != m_meeting;
    const MeetingPhase oldPhase = m_phase;
    const int oldMore = m_moreSegments;
    // isTranscriptLoading is only called when a meeting was found, which needs a model.
    const bool loading = meeting && m_model->isTranscriptLoading(meeting->id);
    const bool loadingChanged = loading != m_transcriptLoading;
    // The full transcript list is rebuilt only when the meeting's identity, its transcript or the
    // loading state changes; a new title alone leaves it untouched.
    const bool transcriptChanged = !meeting || !m_meeting || meeting->id != m_meeting->id
                                   || meeting->transcript != m_meeting->transcript || loadingChanged;
    // With no meeting on either side the notes count as changed, so clearing the meeting empties
    // the action items.
    const bool notesChanged = !meeting || !m_meeting || meeting->enhancedNotes != m_meeting->enhancedNotes;
    m_meeting = std::move(meeting);
    m_transcriptLoading = loading;
    // With no meeting the phase is idle, the one phase detailPhase itself never returns.
    m_phase = m_meeting ? DetailRules::detailPhase(*m_meeting, currentMeetingID(), m_model->phase(),
                                                   m_model->enhancementCoordinator().isEnhancing(m_meeting->id))
                        : MeetingPhase::idle;

    if (transcriptChanged) {
        // The complete page repeats the speaker on every row.
        std::vector<TranscriptRowsModel::Row> rows;
        // While loading, the list holds only the loading row, whatever the meeting's transcript
        // holds so far.
        if (m_transcriptLoading) {
            rows.push_back(loadingRow());
        } else if (m_meeting && m_meeting->transcript) {
            rows.reserve(m_meeting->transcript->segments.size());
            for (const TranscriptSegment& segment : m_meeting->transcript->segments)
                rows.push_back(row(segment, segment.speaker.value_or(QString())));
        }
        m_transcriptRows.setRows(std::move(rows));
    }
    if (notesChanged)
        m_actionItems.setItems(m_meeting && m_meeting->enhancedNotes ? m_meeting->enhancedNotes->actionItems
                                                                     : std::vector<ActionItem>{});

    // The live segments are read once and shared by the preview and the live list.
    const QList<TranscriptSegment> live = m_model ? m_model->liveSegments() : QList<TranscriptSegment>{};
    {
        const QList<TranscriptSegment> shown =
            m_meeting ? DetailRules::shownSegments(*m_meeting, currentMeetingID(), live) : QList<TranscriptSegment>{};
        std::vector<TranscriptRowsModel::Row> rows;
        // The ended preview holds at most kEndedPreviewRows rows, labelled where the speaker
        // changes. Each row's identifier comes from the same position in `shown`, because
        // previewRows keeps the segments in order.
        const auto preview = DetailRules::previewRows(shown, kEndedPreviewRows);
        for (std::size_t i = 0; i < preview.size(); ++i)
            rows.push_back({Uuid::toText(shown[qsizetype(i)].id), preview[i].text, preview[i].speaker});
        // A loading transcript with nothing else to preview still shows the loading row.
        if (m_transcriptLoading && rows.empty())
            rows.push_back(loadingRow());
        m_previewRows.setRows(std::move(rows));
        // oldMore is compared below, so a change in the hidden count alone also emits changed.
        m_moreSegments = DetailRules::remainingSegments(int(shown.size()), kEndedPreviewRows);
    }
    {
        // The live segments are the current meeting's: another meeting being enhanced shows none.
        std::vector<TranscriptRowsModel::Row> rows;
        // The live list holds the first kEnhancingPreviewRows live segments at most, without
        // speaker labels, and only while this meeting is current.
        for (qsizetype i = 0; isCurrent() && i < live.size() && i < kEnhancingPreviewRows; ++i)
            rows.push_back(row(live[i], QString()));
        m_liveRows.setRows(std::move(rows));
    }
    // The application state publishes often (every live segment, every second of a recording):
    // only a change of what these pages show redraws them.
    QString reason = computeBlockedReason();
    QString failure = computeFailure();
    const bool enhanceChanged = reason != m_blockedReason || failure != m_failure;
    m_blockedReason = std::move(reason);
    m_failure = std::move(failure);
    // changed covers what the list models do not report themselves: the meeting, the loading
    // state, the phase, the hidden count and the enhance texts.
    if (meetingChanged || loadingChanged || oldPhase != m_phase || oldMore != m_moreSegments || enhanceChanged)
        emit changed();
}

QString MeetingDetailController::title() const
{
    return m_meeting ? m_meeting->title : QString();
}

QString MeetingDetailController::startTimeText() const
{
    return m_meeting ? DateTexts::dateTime(m_meeting->startTime) : QString();
}

QString MeetingDetailController::meetingTypeName() const
{
    return m_meeting ? MeetingTypes::toString(m_meeting->meetingType) : QString();
}

QString MeetingDetailController::status() const
{
    return m_meeting ? MeetingStatuses::toString(m_meeting->status) : QString();
}

bool MeetingDetailController::hasEnhancedNotes() const
{
    return m_meeting && m_meeting->enhancedNotes;
}

QString MeetingDetailController::summary() const
{
    return hasEnhancedNotes() ? m_meeting->enhancedNotes->summary : QString();
}

QStringList MeetingDetailController::decisions() const
{
    // The key decisions are copied into a QStringList; the list is empty without enhanced notes.
    return hasEnhancedNotes() ? QStringList(m_meeting->enhancedNotes->keyDecisions.begin(),
                                            m_meeting->enhancedNotes->keyDecisions.end())
                              : QStringList();
}

QStringList MeetingDetailController::topics() const
{
    return hasEnhancedNotes()
               ? QStringList(m_meeting->enhancedNotes->topics.begin(), m_meeting->enhancedNotes->topics.end())
               : QStringList();
}

bool MeetingDetailController::hasTranscript() const
{
    // A transcript that is still being read counts as present.
    return m_meeting && (m_meeting->transcript || m_transcriptLoading);
}

bool MeetingDetailController::lifecycleBusy() const
{
    // Without a model the lifecycle counts as busy.
    if (!m_model)
        return true;
    // Another meeting's enhancement does not count: a second one waits its turn.
    const MeetingPhase phase = m_model->phase();
    // The flag and the phase are both checked, so either one reporting a recording makes the
    // lifecycle busy.
    return m_model->isRecording() || phase == MeetingPhase::recording || phase == MeetingPhase::paused;
}

QString MeetingDetailController::computeBlockedReason() const
{
    if (!m_meeting || !m_model)
        return {};
    const bool current = isCurrent();
    // A past meeting whose transcript is still being read gets this reason before the shared rules
    // apply.
    if (!current && m_transcriptLoading)
        return tr("The transcript is still being read. Enhance the meeting once it shows.");
    // The enhancement reads the transcript the lifecycle holds for its current meeting, and
    // the stored one for a past meeting.
    const std::optional<Transcript>& transcript = current ? m_model->transcript() : m_meeting->transcript;
    // A transcript with no segments counts as missing.
    const bool usable = transcript && !transcript->segments.empty();
    return DetailRules::enhanceBlockedReason(current, usable, lifecycleBusy());
}

QString MeetingDetailController::computeFailure() const
{
    if (!m_model || !m_meeting)
        return {};
    // This meeting's own last enhancement, whichever meeting is current now.
    const EnhancementCoordinator& enhancements = m_model->enhancementCoordinator();
    const EnhancementPhase phase = enhancements.enhancementProgress(m_meeting->id);
    // A failure shows only while the meeting is not being enhanced again and its last phase
    // failed, so a retry hides the old message.
    if (enhancements.isEnhancing(m_meeting->id) || phase.kind() != EnhancementPhase::Kind::failed)
        return {};
    return phase.message();
}

QString MeetingDetailController::recordShortcutText() const
{
    return DetailFormat::recordShortcutText();
}

void MeetingDetailController::pageShown(const QString& kind)
{
    using DetailRules::ViewKind;
    ViewKind shown = ViewKind::none;
    // An unknown name leaves none, which passes none of the checks below but still becomes the
    // last shown kind.
    for (ViewKind k : {ViewKind::prepared, ViewKind::recording, ViewKind::ended, ViewKind::enhancing, ViewKind::complete}) {
        if (DetailRules::viewKindName(k) == kind)
            shown = k;
    }
    const QUuid meeting = m_meeting ? m_meeting->id : QUuid();
    const ViewKind previousKind = m_lastShownKind;
    const QUuid previousMeeting = m_lastShownMeeting;
    // The page is recorded before the early returns, so the next call compares against it even
    // when this call does nothing else.
    m_lastShownKind = shown;
    m_lastShownMeeting = meeting;
    if (!m_model || !m_meeting)
        return;
    // Only the recording, ended and complete pages clear the error and load notes; the others only
    // update the record.
    if (shown != ViewKind::recording && shown != ViewKind::ended && shown != ViewKind::complete)
        return;
    if (DetailRules::clearsErrorOnAppear(previousKind, previousMeeting, shown, meeting))
        m_model->clearError();
    // Notes for the shown meeting load each time one of those pages appears.
    m_model->notesCoordinator().loadNotes(meeting);
}

void MeetingDetailController::startRecording()
{
    // The view model takes the meeting identifier as text.
    if (m_model && m_meeting)
        m_model->startRecording(Uuid::toText(m_meeting->id));
}

bool MeetingDetailController::submitNote(const QString& text)
{
    // Text that is only whitespace trims to empty and stores nothing.
    const QString note = DetailRules::noteToStore(text);
    if (note.isEmpty() || !m_model || !m_meeting)
        return false;
    // The application state reports a failed store only through its error.
    bool failed = false;
    // The watch lives only for the addNote call, so it catches only an error raised while that
    // call runs. The connection is dropped before the local `failed` it writes goes away.
    const auto watch = connect(m_model, &MeetingViewModel::errorChanged, this,
                               [this, &failed] { failed = m_model && m_model->error().has_value(); });
    m_model->addNote(note, std::optional<QUuid>(m_meeting->id));
    disconnect(watch);
    return !failed;
}

void MeetingDetailController::enhance()
{
    if (!m_model || !m_meeting)
        return;
    QPointer<MeetingViewModel> model = m_model;
    // The current meeting enhances directly, without checking a blocked reason on this path.
    if (isCurrent()) {
        model->enhanceCurrentMeeting();
        return;
    }
    // Another meeting must have no blocked reason before it is taken over.
    if (!computeBlockedReason().isEmpty())
        return;
    const Meeting meeting = *m_meeting;
    // Enhancement starts only when adoptFinishedMeeting reports success.
    if (!model->lifecycleCoordinator().adoptFinishedMeeting(meeting))
        return;
    model->enhanceCurrentMeeting();
}

void MeetingDetailController::dismissEnhancementFailure()
{
    if (!m_model || !m_meeting)
        return;
    EnhancementCoordinator& enhancements = m_model->enhancementCoordinator();
    // Only a failed enhancement that no longer runs is cancelled, so dismissing never stops a
    // running one.
    if (!enhancements.isEnhancing(m_meeting->id)
        && enhancements.enhancementProgress(m_meeting->id).kind() == EnhancementPhase::Kind::failed)
        enhancements.cancel(m_meeting->id);
}
