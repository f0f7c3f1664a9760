#pragma once

#include "DetailListModels.h"
#include "DetailRules.h"
#include "model/Meeting.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class MeetingViewModel;

// Everything the meeting detail column shows for one meeting, worked out in C++ from the
// application state (`model`, a MeetingViewModel) and the meeting's identifier: the page to show,
// the texts of its header, the enhanced notes and the transcript rows, whether the meeting can
// be enhanced and why not, and the page actions. The meeting is the list's copy, as the detail
// is handed it, with its transcript read for it. Main thread.
class MeetingDetailController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString meetingId READ meetingId WRITE setMeetingId NOTIFY meetingIdChanged)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(int phase READ phaseValue NOTIFY changed)
    Q_PROPERTY(QString viewKind READ viewKindName NOTIFY changed)
    Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString startTimeText READ startTimeText NOTIFY changed)
    Q_PROPERTY(QString meetingTypeName READ meetingTypeName NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool hasEnhancedNotes READ hasEnhancedNotes NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QStringList decisions READ decisions NOTIFY changed)
    Q_PROPERTY(QStringList topics READ topics NOTIFY changed)
    Q_PROPERTY(ActionItemsModel* actionItems READ actionItems CONSTANT)
    Q_PROPERTY(bool hasTranscript READ hasTranscript NOTIFY changed)
    Q_PROPERTY(bool transcriptLoading READ transcriptLoading NOTIFY changed)
    Q_PROPERTY(TranscriptRowsModel* transcriptRows READ transcriptRows CONSTANT)
    Q_PROPERTY(TranscriptRowsModel* previewRows READ previewRows CONSTANT)
    Q_PROPERTY(int moreSegments READ moreSegments NOTIFY changed)
    Q_PROPERTY(TranscriptRowsModel* liveRows READ liveRows CONSTANT)
    Q_PROPERTY(bool canEnhance READ canEnhance NOTIFY changed)
    Q_PROPERTY(QString enhanceBlockedReason READ enhanceBlockedReason NOTIFY changed)
    Q_PROPERTY(QString enhancementFailure READ enhancementFailure NOTIFY changed)
    Q_PROPERTY(QString recordShortcutText READ recordShortcutText CONSTANT)

public:
    static constexpr int kEndedPreviewRows = 10;
    static constexpr int kEnhancingPreviewRows = 5;

    explicit MeetingDetailController(QObject* parent = nullptr);

    QObject* model() const;
    void setModel(QObject* model);
    QString meetingId() const { return m_meetingId; }
    void setMeetingId(const QString& id);

    bool found() const { return m_meeting.has_value(); }
    MeetingPhase phase() const { return m_phase; }
    int phaseValue() const { return int(m_phase); }
    DetailRules::ViewKind viewKind() const { return DetailRules::viewKind(m_phase); }
    QString viewKindName() const { return m_meeting ? DetailRules::viewKindName(viewKind()) : QStringLiteral("none"); }
    bool isCurrent() const;
    QString title() const;
    QString startTimeText() const;
    QString meetingTypeName() const;
    QString status() const;
    bool hasEnhancedNotes() const;
    QString summary() const;
    QStringList decisions() const;
    QStringList topics() const;
    ActionItemsModel* actionItems() { return &m_actionItems; }
    // A stored transcript, or one still being read.
    bool hasTranscript() const;
    // The meeting's long stored transcript is being decoded off the main thread: the transcript
    // lists hold one row that says so (read out like the rows it stands for), and the meeting
    // cannot be enhanced until it is there. Neither "no transcript" text shows meanwhile.
    bool transcriptLoading() const { return m_transcriptLoading; }
    TranscriptRowsModel* transcriptRows() { return &m_transcriptRows; }
    TranscriptRowsModel* previewRows() { return &m_previewRows; }
    int moreSegments() const { return m_moreSegments; }
    TranscriptRowsModel* liveRows() { return &m_liveRows; }
    bool canEnhance() const { return m_meeting && m_blockedReason.isEmpty(); }
    QString enhanceBlockedReason() const { return m_blockedReason; }
    QString enhancementFailure() const { return m_failure; }
    QString recordShortcutText() const;

    // A page came on screen (or was shown again for another meeting). The recording, ended
    // and complete pages run the on-appear step: clear the error (unless a start of this
    // meeting just reported one) and read this meeting's notes again.
    Q_INVOKABLE void pageShown(const QString& kind);
    // The recording page's notes card height (DetailRules::recordingNotesHeight).
    Q_INVOKABLE static double recordingNotesHeight(double available, double notesWanted)
    {
        return DetailRules::recordingNotesHeight(available, notesWanted);
    }
    // The prepared page's start button: the recording starts on the next turn.
    Q_INVOKABLE void startRecording();
    // Stores the typed note (trimmed) with this meeting. True when the field may be emptied:
    // something was stored. Blank text stores nothing; a failed store keeps the text too.
    Q_INVOKABLE bool submitNote(const QString& text);
    // "Enhance with AI": the current meeting through the application state; a past meeting is
    // first made the current one from its stored record, then enhanced the same way.
    Q_INVOKABLE void enhance();
    // Puts away the ended page's failure row.
    Q_INVOKABLE void dismissEnhancementFailure();

signals:
    void modelChanged();
    // Before the rows change over to another meeting: the shown page lets go of them first.
    void meetingAboutToChange();
    void meetingIdChanged();
    void changed();

private:
    void refresh();
    std::optional<QUuid> currentMeetingID() const;
    bool lifecycleBusy() const;
    QString computeBlockedReason() const;
    QString computeFailure() const;

    QPointer<MeetingViewModel> m_model;
    QString m_meetingId;
    std::optional<Meeting> m_meeting;
    MeetingPhase m_phase = MeetingPhase::idle;
    bool m_transcriptLoading = false;
    int m_moreSegments = 0;
    QString m_blockedReason;
    QString m_failure;
    ActionItemsModel m_actionItems;
    TranscriptRowsModel m_transcriptRows;
    TranscriptRowsModel m_previewRows;
    TranscriptRowsModel m_liveRows;
    DetailRules::ViewKind m_lastShownKind = DetailRules::ViewKind::none;
    QUuid m_lastShownMeeting;
};
