// The live transcript's rows over the real transcription collector of a real application state:
// appends, the speaker labelling passes and resets reach the view as such.
#include "RecordingTestSupport.h"
#include "platform/foundation/DateTexts.h"
#include "views/recording/LiveTranscriptModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

using Role = LiveTranscriptModel::Role;

struct Change {
    int first;
    int last;
    QList<int> roles;
};

QList<Change> changesOf(const QSignalSpy& spy)
{
    QList<Change> out;
    for (const QList<QVariant>& args : spy)
        out << Change{args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row(), args.at(2).value<QList<int>>()};
    return out;
}

// Whether some change covers `row` naming `role`.
bool told(const QList<Change>& changes, int row, int role)
{
    for (const Change& c : changes)
        if (c.first <= row && row <= c.last && c.roles.contains(role))
            return true;
    return false;
}

class LiveTranscriptModelTest : public RecordingFixture {
protected:
    LiveTranscriptModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void SetUp() override
    {
        RecordingFixture::SetUp();
        transcription().setDiarizationInterval(40ms);
        model.setViewModel(vm.get());
        tester = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        tester.reset();
        RecordingFixture::TearDown();
    }

    QVariant at(int row, Role role) const { return model.data(model.index(row), role); }
    QStringList speakers() const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << at(row, Role::SpeakerRole).toString();
        return out;
    }
    QList<bool> labelsShown() const
    {
        QList<bool> out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << at(row, Role::ShowSpeakerRole).toBool();
        return out;
    }
};

TEST_F(LiveTranscriptModelTest, EachNewSegmentIsOneInsertedRowWithItsTexts)
{
    startRecording();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    hear(QStringLiteral("Good morning everyone"), 0.4, 1.9);
    hear(QStringLiteral("Let's look at <b>the numbers</b>"), 59.9, 61.0);
    hear(QStringLiteral("Later on"), 3725.2, 3726.0);

    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(inserted.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inserted.at(i).at(1).toInt(), i);
        EXPECT_EQ(inserted.at(i).at(2).toInt(), i);
    }
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.count(), 3);

    const auto& live = vm->liveSegments();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(at(row, Role::SegmentIdRole).toString(), live[row].id.toString(QUuid::WithoutBraces));
        EXPECT_EQ(at(row, Role::TextRole).toString(), live[row].text);
        // The microphone's lines are the user's: "You", shown once at the start of the run.
        EXPECT_EQ(at(row, Role::SpeakerRole).toString(), QStringLiteral("You"));
        EXPECT_EQ(at(row, Role::ShowSpeakerRole).toBool(), row == 0);
    }
    // Times as the meeting line places them; the text as given, markup included.
    EXPECT_EQ(at(1, Role::TextRole).toString(), QStringLiteral("Let's look at <b>the numbers</b>"));
    // A row's time reads as the toolbar's clock did at that moment of the meeting.
    EXPECT_EQ(at(1, Role::TimestampTextRole).toString(), DateTexts::elapsed(live[1].startTime));
    EXPECT_EQ(at(2, Role::TimestampTextRole).toString(), QStringLiteral("01:02:05"));
}

TEST_F(LiveTranscriptModelTest, ALabellingPassChangesTheRelabelledRowsAndTheRowsAfterThem)
{
    startRecording();
    ASSERT_TRUE(waitUntil([&] { return transcription().hasDiarizationTask(); }));
    feedSystemAudio(6.0);
    // Two far-side segments, then one of the local user ("You" from the start, never given a
    // far-side label), then a third far-side one.
    hear(QStringLiteral("far one"), 0.2, 0.8, true);
    hear(QStringLiteral("far two"), 1.0, 1.5, true);
    hear(QStringLiteral("local"), 1.6, 1.8);
    hear(QStringLiteral("far three"), 2.5, 3.0, true);
    // Before any pass the far side's lines are the other side's, never the user's.
    EXPECT_EQ(speakers(), (QStringList{"Other side", "Other side", "You", "Other side"}));
    EXPECT_EQ(labelsShown(), (QList<bool>{true, false, true, true}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // First pass: speaker 1 covers only the second segment, speaker 2 the last.
    engine->answer({{0, 0.9f, 1.55f}, {1, 2.0f, 6.0f}});
    ASSERT_TRUE(waitUntil([&] { return speakers() == QStringList{"Other side", "Speaker 1", "You", "Speaker 2"}; }));
    EXPECT_EQ(labelsShown(), (QList<bool>{true, true, true, true}));
    QList<Change> first = changesOf(changed);
    EXPECT_TRUE(told(first, 1, Role::SpeakerRole));
    EXPECT_TRUE(told(first, 1, Role::ShowSpeakerRole));
    EXPECT_TRUE(told(first, 3, Role::SpeakerRole));
    // The last row had its own label already: only its text changes, not its height.
    EXPECT_FALSE(told(first, 3, Role::ShowSpeakerRole));
    EXPECT_FALSE(told(first, 0, Role::SpeakerRole));
    EXPECT_FALSE(told(first, 2, Role::SpeakerRole));
    for (const Change& c : first)
        EXPECT_FALSE(c.roles.isEmpty());  // always named

    // Second pass: speaker 1 now covers the first segment too; the second keeps its label but
    // no longer starts the run, so its label goes without its own speaker changing.
    changed.clear();
    engine->answer({{0, 0.0f, 1.55f}});
    ASSERT_TRUE(waitUntil([&] { return speakers().value(0) == "Speaker 1"; }));
    EXPECT_EQ(speakers(), (QStringList{"Speaker 1", "Speaker 1", "You", "Speaker 2"}));
    EXPECT_EQ(labelsShown(), (QList<bool>{true, false, true, true}));
    QList<Change> second = changesOf(changed);
    EXPECT_TRUE(told(second, 0, Role::SpeakerRole));
    EXPECT_FALSE(told(second, 0, Role::ShowSpeakerRole));
    EXPECT_TRUE(told(second, 1, Role::ShowSpeakerRole));
    EXPECT_FALSE(told(second, 1, Role::SpeakerRole));
    EXPECT_FALSE(told(second, 2, Role::ShowSpeakerRole));
    EXPECT_FALSE(told(second, 3, Role::ShowSpeakerRole));

    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 0);
}

// The other side answering the user: its line opens a block of its own, headed as the other
// side's, from the moment it arrives, never one more line under "You"; lines that follow it go
// on in that block, and the user's next line opens "You" again. When diarization names the
// speaker, the header's text changes in place and no row gains or loses a header.
TEST_F(LiveTranscriptModelTest, TheOtherSideAnsweringTheUserIsNeverShownUnderYou)
{
    startRecording();
    ASSERT_TRUE(waitUntil([&] { return transcription().hasDiarizationTask(); }));
    feedSystemAudio(6.0);
    hear(QStringLiteral("shall we start with the budget"), 0.2, 1.2);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    hear(QStringLiteral("that sounds reasonable"), 1.4, 2.4, true);
    hear(QStringLiteral("and then the plan"), 2.5, 3.0, true);
    hear(QStringLiteral("fine by me"), 3.2, 3.6);
    EXPECT_EQ(speakers(), (QStringList{"You", "Other side", "Other side", "You"}));
    EXPECT_EQ(labelsShown(), (QList<bool>{true, true, false, true}));
    EXPECT_EQ(changed.count(), 0);  // appends only: no row above them changed

    engine->answer({{0, 1.3f, 3.1f}});
    ASSERT_TRUE(waitUntil([&] { return speakers().value(1) == "Speaker 1"; }));
    EXPECT_EQ(speakers(), (QStringList{"You", "Speaker 1", "Speaker 1", "You"}));
    EXPECT_EQ(labelsShown(), (QList<bool>{true, true, false, true}));
    for (const Change& c : changesOf(changed))
        EXPECT_FALSE(c.roles.contains(Role::ShowSpeakerRole)) << c.first;
}

TEST_F(LiveTranscriptModelTest, ANewRecordingResetsTheRowsAndTheModelFollowsTheNextOne)
{
    startRecording();
    hear(QStringLiteral("first meeting"), 0.1, 0.5);
    LifecycleTest::run(vm->runStopRecording());
    EXPECT_EQ(model.rowCount(), 1);  // the stopped meeting's words stay until the next start

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    startRecording(QStringLiteral("Second"));
    EXPECT_GE(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.count(), 0);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    hear(QStringLiteral("second meeting"), 0.1, 0.5);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(at(0, Role::TextRole).toString(), QStringLiteral("second meeting"));
}

TEST_F(LiveTranscriptModelTest, WithoutAnApplicationStateTheModelIsEmptyAndAGoneSourceEmptiesIt)
{
    LiveTranscriptModel alone;
    QAbstractItemModelTester check(&alone, QAbstractItemModelTester::FailureReportingMode::Fatal);
    alone.setViewModel(&settings);  // not an application state
    EXPECT_EQ(alone.rowCount(), 0);

    auto list = std::make_unique<TranscriptSegmentListModel>();
    alone.setSource(list.get());
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.text = QStringLiteral("hello");
    s.startTime = std::numeric_limits<double>::quiet_NaN();
    s.speaker = QStringLiteral("Speaker 1");
    list->append(s);
    ASSERT_EQ(alone.rowCount(), 1);
    EXPECT_EQ(alone.data(alone.index(0), Role::TimestampTextRole).toString(), QStringLiteral("--:--:--"));
    EXPECT_TRUE(alone.data(alone.index(0), Role::ShowSpeakerRole).toBool());
    list.reset();
    EXPECT_EQ(alone.rowCount(), 0);
}

}  // namespace
