/*
 * Tests the pure rules the meeting detail page is built from. detailPhase picks a meeting's phase
 * from its stored record, or from the application's phase when it is the current meeting, and
 * viewKind maps phases to pages. clearsErrorOnAppear decides whether an error survives a change of
 * page. The ended-preview rules choose between live and stored segments, keep the first rows and
 * label speakers only where the speaker changes. Further checks cover note trimming, why the
 * enhance button is blocked, the enhancement card's values and step ticks derived from an
 * EnhancementPhase, and the record shortcut text.
 */
#include "platform/foundation/Uuid.h"
#include "views/detail/DetailFormat.h"
#include "views/detail/DetailRules.h"

#include <gtest/gtest.h>

using namespace DetailRules;

namespace {

// Each call makes a fresh id, so two meetings built here are never the same meeting. An empty
// EnhancedNote is enough for the rules to treat the meeting as enhanced.
Meeting meetingWith(MeetingStatus status, bool enhanced)
{
    Meeting m;
    m.id = Uuid::create();
    m.title = QStringLiteral("Planning");
    m.status = status;
    if (enhanced)
        m.enhancedNotes = EnhancedNote{};
    return m;
}

// Without a speaker, the segment counts as not yet named.
TranscriptSegment segment(const QString& text, std::optional<QString> speaker = std::nullopt)
{
    TranscriptSegment s;
    s.id = Uuid::create();
    s.text = text;
    s.speaker = std::move(speaker);
    return s;
}

// The texts run "segment 0", "segment 1" and so on, so a preview row can be matched to its source
// by text.
QList<TranscriptSegment> numbered(int count)
{
    QList<TranscriptSegment> list;
    for (int i = 0; i < count; ++i)
        list.append(segment(QStringLiteral("segment %1").arg(i)));
    return list;
}

}  // namespace

TEST(DetailPhase, OtherMeetingsAreJudgedByTheirStoredRecord)
{
    struct Case {
        MeetingStatus status;
        bool enhanced;
        MeetingPhase expected;
    };
    // Stored status maps directly: draft to prepared, recording and paused to themselves, and
    // completed to ended, or to complete when enhanced notes exist.
    const Case cases[] = {
        {MeetingStatus::draft, false, MeetingPhase::prepared},
        {MeetingStatus::recording, false, MeetingPhase::recording},
        {MeetingStatus::paused, false, MeetingPhase::paused},
        {MeetingStatus::completed, false, MeetingPhase::ended},
        {MeetingStatus::completed, true, MeetingPhase::complete},
    };
    // A fresh id that none of the test meetings has, standing for some other current meeting.
    const QUuid current = Uuid::create();
    for (const Case& c : cases) {
        const Meeting m = meetingWith(c.status, c.enhanced);
        // Another meeting being enhanced never makes this one enhancing; no current meeting
        // never makes it idle.
        EXPECT_EQ(detailPhase(m, current, MeetingPhase::enhancing), c.expected);
        EXPECT_EQ(detailPhase(m, std::nullopt, MeetingPhase::idle), c.expected);
        // Its own enhancement, running or waiting, shows on a finished meeting only.
        const MeetingPhase ownJob = c.status == MeetingStatus::completed ? MeetingPhase::enhancing : c.expected;
        EXPECT_EQ(detailPhase(m, current, MeetingPhase::ended, true), ownJob);
        EXPECT_EQ(detailPhase(m, std::nullopt, MeetingPhase::idle, true), ownJob);
    }
}

TEST(DetailPhase, TheCurrentMeetingTakesTheApplicationStatesPhase)
{
    // The list's copy still says draft while the state's copy records: the recording page.
    const Meeting listCopy = meetingWith(MeetingStatus::draft, false);
    // With the meeting's own id as the current one, the application phase passed in wins over the
    // stored draft status.
    EXPECT_EQ(detailPhase(listCopy, listCopy.id, MeetingPhase::recording), MeetingPhase::recording);
    const Meeting stopped = meetingWith(MeetingStatus::completed, false);
    EXPECT_EQ(detailPhase(stopped, stopped.id, MeetingPhase::enhancing), MeetingPhase::enhancing);
    EXPECT_EQ(detailPhase(stopped, stopped.id, MeetingPhase::complete), MeetingPhase::complete);
}

TEST(DetailPhase, RecordingAndPausedShareOnePage)
{
    const std::pair<MeetingPhase, ViewKind> cases[] = {
        {MeetingPhase::idle, ViewKind::none},           {MeetingPhase::prepared, ViewKind::prepared},
        {MeetingPhase::recording, ViewKind::recording}, {MeetingPhase::paused, ViewKind::recording},
        {MeetingPhase::ended, ViewKind::ended},         {MeetingPhase::enhancing, ViewKind::enhancing},
        {MeetingPhase::complete, ViewKind::complete},
    };
    // Paused and recording map to the same page, and idle has no page.
    for (const auto& [phase, kind] : cases)
        EXPECT_EQ(viewKind(phase), kind) << int(phase);
}

TEST(DetailPhase, OnlyAStartOfTheSameMeetingKeepsTheErrorOnAppear)
{
    const QUuid a = Uuid::create();
    const QUuid b = Uuid::create();
    // The arguments are the old page and its meeting, then the new page and its meeting. Only
    // prepared to recording for the same id returns false, so the error stays. A different
    // meeting, another old page or another new page clears it.
    EXPECT_FALSE(clearsErrorOnAppear(ViewKind::prepared, a, ViewKind::recording, a));
    EXPECT_TRUE(clearsErrorOnAppear(ViewKind::prepared, b, ViewKind::recording, a));
    EXPECT_TRUE(clearsErrorOnAppear(ViewKind::ended, a, ViewKind::recording, a));
    EXPECT_TRUE(clearsErrorOnAppear(ViewKind::none, QUuid(), ViewKind::ended, a));
    EXPECT_TRUE(clearsErrorOnAppear(ViewKind::recording, a, ViewKind::ended, a));
}

TEST(EndedPreview, ShowsLiveSegmentsOnlyForTheCurrentMeetingWithAny)
{
    Meeting m = meetingWith(MeetingStatus::completed, false);
    Transcript stored;
    stored.segments = {segment(QStringLiteral("stored"))};
    m.transcript = stored;
    const QList<TranscriptSegment> live = {segment(QStringLiteral("live"))};

    // Live segments win only when the meeting is the current one and there is at least one live
    // segment. Otherwise the stored transcript is shown, and with no stored transcript the list is
    // empty whatever is live.
    EXPECT_EQ(shownSegments(m, m.id, live).value(0).text, QStringLiteral("live"));
    EXPECT_EQ(shownSegments(m, m.id, {}).value(0).text, QStringLiteral("stored"));
    EXPECT_EQ(shownSegments(m, Uuid::create(), live).value(0).text, QStringLiteral("stored"));
    EXPECT_EQ(shownSegments(m, std::nullopt, live).value(0).text, QStringLiteral("stored"));
    m.transcript.reset();
    EXPECT_TRUE(shownSegments(m, std::nullopt, live).isEmpty());
}

TEST(EndedPreview, TakesTheFirstTenAndCountsTheRest)
{
    struct Case {
        int segments;
        std::size_t rows;
        int more;
    };
    // previewRows keeps at most the given count, and remainingSegments gives what is left over.
    // 250 segments give 10 rows and 250 - 10 = 240 more, while 0 gives none rather than a negative
    // count.
    for (const Case c : {Case{0, 0, 0}, Case{10, 10, 0}, Case{11, 10, 1}, Case{250, 10, 240}}) {
        const auto list = numbered(c.segments);
        const auto rows = previewRows(list, 10);
        EXPECT_EQ(rows.size(), c.rows) << c.segments;
        EXPECT_EQ(remainingSegments(int(list.size()), 10), c.more) << c.segments;
        // The last row shown matches list[rows - 1], so the rows are the first ones, in order.
        if (!rows.empty())
            EXPECT_EQ(rows.back().text, list[int(rows.size()) - 1].text);
    }
}

TEST(EndedPreview, LabelsASpeakerOnlyWhereTheSpeakerChanges)
{
    const QString a = QStringLiteral("Speaker 1");
    const QString b = QStringLiteral("Speaker 2");
    const auto rows = previewRows({segment("1", a), segment("2", a), segment("3", b), segment("4"), segment("5", b)}, 10);
    const QStringList labels = {rows[0].speaker, rows[1].speaker, rows[2].speaker, rows[3].speaker, rows[4].speaker};
    // The unlabelled fourth segment breaks the run, so the fifth shows its speaker again although
    // it matches the third.
    EXPECT_EQ(labels, QStringList({a, "", b, "", b}));

    // Your lines (the microphone's, "You") right after the other side's say whose they are.
    const QString you = QStringLiteral("You");
    // A "You" line after another speaker shows its label; the "You" line right after it does not.
    const auto answered = previewRows({segment("question", a), segment("answer", you), segment("more", you), segment("thanks", a)}, 10);
    EXPECT_EQ((QStringList{answered[0].speaker, answered[1].speaker, answered[2].speaker, answered[3].speaker}),
              QStringList({a, you, "", a}));

    // The other side's lines not yet named (before the stop's last diarization pass) never
    // read as yours: they are the other side's, until a named speaker or you come back.
    const auto unnamed = previewRows({segment("hello", you), segment("reply"), segment("more"), segment("sure", you),
                                      segment("then", a), segment("and")},
                                     10);
    QStringList unnamedLabels;
    for (const auto& row : unnamed)
        unnamedLabels << row.speaker;
    // An unnamed segment right after "You" is labelled "Other side". The next unnamed one gets no
    // label, and neither does an unnamed one right after a named speaker.
    EXPECT_EQ(unnamedLabels, QStringList({you, "Other side", "", you, a, ""}));

    // Speakers only on later segments: the first labelled row still shows its label.
    const auto late = previewRows({segment("1"), segment("2"), segment("3", a), segment("4", a)}, 10);
    EXPECT_EQ(late[2].speaker, a);
    // late[3] has the same speaker as late[2], so it gets no label.
    EXPECT_EQ(late[3].speaker, QString());
}

TEST(NoteBar, TrimsOnlyTheEnds)
{
    // Inner runs of spaces stay. Leading and trailing whitespace goes, including tabs, newlines
    // and the paragraph separator U+2029, leaving an empty string when nothing else remains.
    EXPECT_EQ(noteToStore(QStringLiteral("  ship it  ")), QStringLiteral("ship it"));
    EXPECT_EQ(noteToStore(QStringLiteral("two   spaces")), QStringLiteral("two   spaces"));
    EXPECT_EQ(noteToStore(QStringLiteral(" \t\n\u2029 ")), QString());
    EXPECT_EQ(noteToStore(QString()), QString());
}

TEST(EnhanceButton, SaysWhyItCannotRun)
{
    // By these cases, a second argument of false gives a "No transcript" reason whatever the first
    // argument is. A third argument of true with the first false gives "Another meeting". An empty
    // string means the button may run.
    EXPECT_TRUE(enhanceBlockedReason(true, true, false).isEmpty());
    EXPECT_TRUE(enhanceBlockedReason(false, true, false).isEmpty());
    // The current meeting is the one the busy lifecycle works on; its own button decides by transcript.
    EXPECT_TRUE(enhanceBlockedReason(true, true, true).isEmpty());
    EXPECT_TRUE(enhanceBlockedReason(false, false, false).contains(QStringLiteral("No transcript")));
    EXPECT_TRUE(enhanceBlockedReason(true, false, false).contains(QStringLiteral("No transcript")));
    EXPECT_TRUE(enhanceBlockedReason(false, true, true).contains(QStringLiteral("Another meeting")));
}

TEST(EnhancementCard, DerivesItsValuesFromThePhase)
{
    // At progress 0 the bar is indeterminate and reads 0; at 0.5 it is determinate at the given
    // value.
    const auto start = enhancementView(EnhancementPhase::generating(0.0, QStringLiteral("Generating summary...")));
    EXPECT_EQ(start.stepText, QStringLiteral("Generating summary..."));
    EXPECT_EQ(start.barValue, 0.0);
    EXPECT_TRUE(start.indeterminate);
    EXPECT_TRUE(start.errorMessage.isEmpty());

    const auto half = enhancementView(EnhancementPhase::generating(0.5, QStringLiteral("Decisions")));
    EXPECT_FALSE(half.indeterminate);
    EXPECT_EQ(half.barValue, 0.5);

    // A failure shows only its message: no step text, the bar at 0 and not indeterminate.
    const auto failed = enhancementView(EnhancementPhase::failed(QStringLiteral("The model server is not running")));
    EXPECT_EQ(failed.errorMessage, QStringLiteral("The model server is not running"));
    EXPECT_TRUE(failed.stepText.isEmpty());
    EXPECT_EQ(failed.barValue, 0.0);
    EXPECT_FALSE(failed.indeterminate);

    // Idle and complete put nothing on the card.
    for (const EnhancementPhase& phase : {EnhancementPhase::idle(), EnhancementPhase::complete()}) {
        const auto view = enhancementView(phase);
        EXPECT_TRUE(view.stepText.isEmpty() && view.errorMessage.isEmpty() && !view.indeterminate);
        EXPECT_EQ(view.barValue, 0.0);
    }

    // Waiting for another meeting's notes: said in words, and nothing moves.
    const auto queued = enhancementView(EnhancementPhase::queued());
    EXPECT_EQ(queued.stepText, QStringLiteral("Waiting for another meeting's notes to be finished..."));
    EXPECT_FALSE(queued.indeterminate);
    EXPECT_EQ(queued.barValue, 0.0);
    EXPECT_TRUE(queued.errorMessage.isEmpty());
    // A queued job ticks no step at any of the four thresholds.
    for (double t : {0.25, 0.5, 0.75, 0.95})
        EXPECT_FALSE(isStepDone(EnhancementPhase::queued(), t));
}

TEST(EnhancementCard, TicksAStepOnlyAboveItsThresholdWhileGenerating)
{
    const double thresholds[] = {0.25, 0.5, 0.75, 0.95};
    struct Case {
        double progress;
        int done;
    };
    // A step is done only when progress is strictly above its threshold. 0.25 ticks none, 0.26
    // ticks the first, and 0.96 and 1.0 tick all four.
    for (const Case c : {Case{0.0, 0}, Case{0.25, 0}, Case{0.26, 1}, Case{0.5, 1}, Case{0.96, 4}, Case{1.0, 4}}) {
        int done = 0;
        for (double t : thresholds)
            done += isStepDone(EnhancementPhase::generating(c.progress, {}), t) ? 1 : 0;
        EXPECT_EQ(done, c.done) << c.progress;
    }
    // Outside generating no step is done, even when the enhancement is complete.
    for (double t : thresholds) {
        EXPECT_FALSE(isStepDone(EnhancementPhase::failed(QStringLiteral("x")), t));
        EXPECT_FALSE(isStepDone(EnhancementPhase::complete(), t));
    }
}

TEST(DetailFormat, TheShortcutIsThisDesktops)
{
    // Pins the text shown on the platform the tests run on.
    EXPECT_EQ(DetailFormat::recordShortcutText(), QStringLiteral("Ctrl+R"));
}
