/*
 * Tests the list models of the meeting detail page. TranscriptRowsModel::setRows takes the full
 * list each time. The test checks which signals it emits: inserts when the list grows at the end,
 * dataChanged for a row whose content changed, nothing for an equal list, and a reset when the
 * rows come from another source. ActionItemsModel's static subtitle builds an item's second line
 * from its assignee and due date for a given locale and time zone. setItems exposes the items
 * through the description and completed roles. A QAbstractItemModelTester checks each model's
 * consistency throughout.
 */
#include "platform/foundation/Uuid.h"
#include "views/detail/DetailListModels.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// Each pair gives a row id and a speaker. The text is derived from the id, so equal pairs give
// equal rows.
std::vector<TranscriptRowsModel::Row> rows(std::initializer_list<std::pair<const char*, const char*>> list)
{
    std::vector<TranscriptRowsModel::Row> out;
    for (const auto& [id, speaker] : list)
        out.push_back({QString::fromLatin1(id), QStringLiteral("text %1").arg(QString::fromLatin1(id)),
                       QString::fromLatin1(speaker)});
    return out;
}
}  // namespace

TEST(TranscriptRows, GrowsAtTheEndChangesInPlaceAndResetsOnANewSource)
{
    TranscriptRowsModel model;
    // In fatal mode the tester aborts at the first inconsistency it finds in the model's signals
    // or data.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.setRows(rows({{"a", ""}, {"b", ""}}));
    model.setRows(rows({{"a", ""}, {"b", ""}, {"c", ""}}));
    // rowsInserted carries (parent, first, last). The second call adds only row 2, so first is 2
    // and the two existing rows are not inserted again.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted.last().at(1).toInt(), 2);
    EXPECT_EQ(reset.count(), 0);

    // A speaker label arrives for the second row: only that row changes, naming its roles.
    model.setRows(rows({{"a", ""}, {"b", "Speaker 1"}, {"c", ""}}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.last().at(1).toModelIndex().row(), 1);
    EXPECT_TRUE(changed.last().at(2).value<QList<int>>().contains(TranscriptRowsModel::SpeakerRole));
    EXPECT_EQ(model.data(model.index(1), TranscriptRowsModel::SpeakerRole).toString(), QStringLiteral("Speaker 1"));

    // The same rows again: nothing is signalled.
    model.setRows(rows({{"a", ""}, {"b", "Speaker 1"}, {"c", ""}}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(inserted.count(), 2);

    // Another meeting: a reset.
    model.setRows(rows({{"x", ""}}));
    // A list whose first id differs is treated as a new source and signalled with one reset.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    model.setRows({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ActionItems, ShowTheSecondLineOnlyWithAssigneeAndDueDate)
{
    // The locale and time zone are passed in, so the expected text does not depend on the machine
    // running the test.
    const QLocale kUs(QLocale::English, QLocale::UnitedStates);
    ActionItem item;
    item.id = Uuid::create();
    item.description = QStringLiteral("Send the plan");
    const Instant due = Instant::fromSecondsSince1970(1741185000);  // 2025-03-05 14:30 UTC

    // Neither field alone gives a subtitle: the result is empty with nothing set, with the
    // assignee only, or with the due date only.
    EXPECT_EQ(ActionItemsModel::subtitle(item, kUs, QTimeZone::utc()), QString());
    item.assignee = QStringLiteral("Ana");
    EXPECT_EQ(ActionItemsModel::subtitle(item, kUs, QTimeZone::utc()), QString());
    item.assignee.reset();
    item.dueDate = due;
    EXPECT_EQ(ActionItemsModel::subtitle(item, kUs, QTimeZone::utc()), QString());
    // An assignee that looks like a placeholder stays as typed; the due date reads as every
    // date of the app (a meeting's day), the year included.
    item.assignee = QStringLiteral("Ana %1");
    // The two parts are joined by a middle dot (U+00B7) with a space on each side.
    EXPECT_EQ(ActionItemsModel::subtitle(item, kUs, QTimeZone::utc()), QStringLiteral("Ana %1 \u00B7 March 5, 2025"));

    ActionItemsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The copy gets a fresh id so the two rows stay distinct; only the copy is completed.
    ActionItem done = item;
    done.id = Uuid::create();
    done.isCompleted = true;
    model.setItems({item, done});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), ActionItemsModel::DescriptionRole).toString(), QStringLiteral("Send the plan"));
    EXPECT_FALSE(model.data(model.index(0), ActionItemsModel::CompletedRole).toBool());
    EXPECT_TRUE(model.data(model.index(1), ActionItemsModel::CompletedRole).toBool());
}
