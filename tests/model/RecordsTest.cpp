/*
 * Checks the model records: exact enum string mapping, JSON writing and reading of meetings,
 * participants, segments, action items, notes, enhanced notes and templates, equality and hashing,
 * and MeetingPhases::derive. Reading is strict: a missing or mistyped required value makes
 * fromJson throw Json::Error. Optional values write no key, and a null value reads as absent. A
 * separate segments decoder is checked to accept and refuse the same input as
 * Transcript::segmentsFromJson and to give equal results. bareMeeting supplies a fixed meeting
 * with only its required fields set.
 */
#include "assistant/ActionType.h"
#include "model/Meeting.h"
#include "model/Note.h"
#include "model/SegmentsJsonDecoder.h"
#include "model/Template.h"
#include "lifecycle/MeetingPhase.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace {
// Lets expected input be written as a raw JSON literal.
QJsonObject obj(const char* json) { return Json::parseObject(QByteArray(json)); }
// QJsonObject::keys returns keys sorted, so the expected key lists below are alphabetical, not in
// write order.
QStringList keys(const QJsonObject& o) { return o.keys(); }
// A fixed id so JSON can be compared with literal text; the optional is dereferenced directly, so
// the parse must succeed.
const QUuid kId = *Uuid::parse(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// Only id, title and three times are set; meetingType, status and participants keep their
// defaults, yet the key list below shows they are still written.
Meeting bareMeeting()
{
    Meeting m;
    m.id = kId;
    m.title = "Planning";
    m.startTime = Instant::fromSecondsSince1970(1.5);
    m.createdAt = Instant::fromSecondsSince1970(10);
    m.updatedAt = Instant::fromSecondsSince1970(20);
    return m;
}
}  // namespace

TEST(Enumerations, StringsMatchExactly)
{
    EXPECT_EQ(MeetingTypes::fromString(u"1:1"), MeetingType::oneOnOne);
    EXPECT_EQ(MeetingTypes::fromString(u"Discovery Call"), MeetingType::discovery);
    // Matching is exact: a change of case or a trailing space yields no value.
    EXPECT_FALSE(MeetingTypes::fromString(u"discovery call"));
    EXPECT_FALSE(MeetingTypes::fromString(u"1:1 "));
    EXPECT_EQ(MeetingStatuses::fromString(u"completed"), MeetingStatus::completed);
    EXPECT_FALSE(MeetingStatuses::fromString(u"Completed"));
    EXPECT_EQ(ActionTypes::fromString(u"export_notion"), ActionType::exportToNotion);
    EXPECT_EQ(ActionTypes::toString(ActionType::sendToSlack), "send_slack");
    EXPECT_FALSE(ActionTypes::fromString(u"exportToNotion"));
    // Every MeetingType must survive toString followed by fromString.
    for (MeetingType t : MeetingTypes::allCases)
        EXPECT_EQ(MeetingTypes::fromString(MeetingTypes::toString(t)), t);

    for (MeetingStatus s : MeetingStatuses::allCases)
        EXPECT_EQ(MeetingStatuses::isInProgress(s), s == MeetingStatus::recording || s == MeetingStatus::paused);
}

TEST(MeetingJson, OptionalFieldsWriteNoKeyAndParticipantsAlwaysWritten)
{
    const QJsonObject o = bareMeeting().toJson();
    EXPECT_EQ(keys(o), (QStringList{"createdAt", "id", "meetingType", "participants", "startTime", "status", "title", "updatedAt"}));
    EXPECT_EQ(o["participants"_L1].toArray().size(), 0);
    EXPECT_EQ(o["id"_L1].toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // So 1.5 s after 1970 is written as -978307198.5.
    EXPECT_DOUBLE_EQ(o["startTime"_L1].toDouble(), 1.5 - 978307200.0);  // JSON times count from 2001

    Meeting full = bareMeeting();
    full.endTime = Instant::fromSecondsSince1970(5);  // before the start: still valid
    full.calendarEventID = "evt";
    full.audioFilePath = "/tmp/a.m4a";
    full.participants = {Participant{Uuid::create(), "Ann", "ann@example.org", true}, Participant{Uuid::create(), "Bo", std::nullopt, false}};
    full.transcript = Transcript{Uuid::create(), kId, {TranscriptSegment{Uuid::create(), "hi", 0, 1, 0.5, "Speaker 1"}}, "en-US", Instant::fromSecondsSince1970(3)};
    full.enhancedNotes = EnhancedNote{Uuid::create(), kId, "sum", {"d"}, {}, {"t"}, Instant::fromSecondsSince1970(4)};
    // The full meeting sets every optional field, so this round trip covers nested participants,
    // transcript and enhanced notes.
    const Meeting back = Meeting::fromJson(full.toJson());
    EXPECT_EQ(back, full);
    EXPECT_EQ(Meeting::fromJson(bareMeeting().toJson()), bareMeeting());
}

TEST(MeetingJson, ReadingFailsOnMissingOrBadRequiredValues)
{
    QJsonObject o = bareMeeting().toJson();
    // Each case changes its own copy of the bare JSON, so exactly one fault is present at a time.
    struct Case { const char* name; std::function<void(QJsonObject&)> change; };
    const std::vector<Case> cases = {
        {"no participants", [](QJsonObject& x) { x.remove("participants"_L1); }},
        {"unknown status", [](QJsonObject& x) { x["status"_L1] = "done"; }},
        {"unknown type", [](QJsonObject& x) { x["meetingType"_L1] = "standup"; }},
        {"title not a string", [](QJsonObject& x) { x["title"_L1] = 3; }},
        {"bad id", [](QJsonObject& x) { x["id"_L1] = "123"; }},
        {"participant without isOrganizer", [](QJsonObject& x) { x["participants"_L1] = QJsonArray{QJsonObject{{"id", Uuid::toText(kId)}, {"name", "A"}}}; }},
    };
    for (const Case& c : cases) {
        QJsonObject changed = o;
        c.change(changed);
        EXPECT_THROW(Meeting::fromJson(changed), Json::Error) << c.name;
    }
    // Unknown keys are ignored; null optionals read as absent.
    o["unknown"_L1] = 1;
    // A null endTime reads like a missing one, so the result still equals bareMeeting.
    o["endTime"_L1] = QJsonValue::Null;
    EXPECT_EQ(Meeting::fromJson(o), bareMeeting());
}

TEST(Participants, EmailPresenceAndEquality)
{
    const Participant noMail{kId, "Ann", std::nullopt, false};
    // No email means no email key at all.
    EXPECT_EQ(keys(noMail.toJson()), (QStringList{"id", "isOrganizer", "name"}));
    const Participant nullMail = Participant::fromJson(obj(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"Ann","email":null,"isOrganizer":false})"));
    EXPECT_EQ(nullMail, noMail);
    Participant emptyMail = noMail;
    emptyMail.email = "";
    // An empty email is not the same as none, for both equality and hash.
    EXPECT_NE(emptyMail, noMail);
    EXPECT_NE(hashValue(emptyMail), hashValue(noMail));
    Participant organiser = noMail;
    organiser.isOrganizer = true;
    EXPECT_NE(organiser, noMail);
}

TEST(Identity, SameIdDifferentContentIsUnequalButHashesAlike)
{
    Meeting a = bareMeeting();
    Meeting b = a;
    b.status = MeetingStatus::recording;
    EXPECT_NE(a, b);
    // Same id with different content gives equal hashes but unequal values, so the set still keeps
    // both.
    EXPECT_EQ(std::hash<Meeting>{}(a), std::hash<Meeting>{}(b));
    std::unordered_set<Meeting> set{a, b};
    EXPECT_EQ(set.size(), 2u);

    TranscriptSegment s1{kId, "one", 0, 1, 0.9, std::nullopt};
    TranscriptSegment s2 = s1;
    s2.text = "two";
    EXPECT_NE(s1, s2);
    // Segments behave the same way: equal hashes despite different text.
    EXPECT_EQ(std::hash<TranscriptSegment>{}(s1), std::hash<TranscriptSegment>{}(s2));

    TranscriptSegment nan = s1;
    nan.startTime = std::nan("");
    EXPECT_FALSE(nan == nan);  // a NaN time never equals anything
}

TEST(SegmentJson, SpeakerKeyOnlyWhenLabelled)
{
    TranscriptSegment s{kId, "hello", 1, 2, 0.8, std::nullopt};
    // Five keys without a speaker, six with one.
    EXPECT_EQ(s.toJson().size(), 5);
    s.speaker = "Speaker 2";
    EXPECT_EQ(s.toJson().size(), 6);
    EXPECT_EQ(TranscriptSegment::fromJson(s.toJson()), s);

    // endTime before startTime is accepted, a null speaker reads as absent and an unknown key is
    // ignored.
    const auto read = TranscriptSegment::fromJson(obj(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"x","startTime":2,"endTime":1,"confidence":1,"speaker":null,"extra":true})"));
    EXPECT_FALSE(read.speaker);
    EXPECT_EQ(read.endTime, 1);
    // Missing confidence makes the read fail.
    EXPECT_THROW(TranscriptSegment::fromJson(obj(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"x","startTime":2,"endTime":1})")), Json::Error);
    s.confidence = std::numeric_limits<double>::infinity();
    // An infinite value cannot be written as a JSON number, so writing throws.
    EXPECT_THROW(s.toJson(), Json::Error);
}

TEST(NoteAndActionItemJson, OptionalKeysAndDates)
{
    const ActionItem bare{kId, "Do it", std::nullopt, std::nullopt, false};
    EXPECT_EQ(keys(bare.toJson()), (QStringList{"description", "id", "isCompleted"}));
    ActionItem old = bare;
    old.dueDate = Instant::fromSecondsSince1970(100);
    // 100 s after 1970 falls before the 2001 origin, so the written number is negative.
    EXPECT_LT(old.toJson()["dueDate"_L1].toDouble(), 0.0);
    EXPECT_EQ(ActionItem::fromJson(old.toJson()), old);
    EXPECT_FALSE(ActionItem::fromJson(obj(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","description":"d","assignee":null,"isCompleted":true})")).assignee);
    // isCompleted is required; only assignee and dueDate may be absent.
    EXPECT_THROW(ActionItem::fromJson(obj(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","description":"d"})")), Json::Error);

    const Note standalone{kId, std::nullopt, "text", false, Instant::fromSecondsSince1970(1), Instant::fromSecondsSince1970(2)};
    // A note without a meeting writes no meetingID key.
    EXPECT_FALSE(standalone.toJson().contains("meetingID"_L1));
    EXPECT_EQ(Note::fromJson(standalone.toJson()), standalone);
    Note touched = standalone;
    touched.updatedAt = Instant::fromSecondsSince1970(3);
    // updatedAt takes part in equality.
    EXPECT_NE(touched, standalone);

    const EnhancedNote empty{kId, kId, "s", {}, {}, {}, Instant::fromSecondsSince1970(0)};
    const QJsonObject e = empty.toJson();
    // Empty lists are still written as arrays.
    EXPECT_TRUE(e["keyDecisions"_L1].isArray() && e["actionItems"_L1].isArray() && e["topics"_L1].isArray());
    EXPECT_EQ(EnhancedNote::fromJson(e), empty);
}

TEST(TemplateJson, SectionsKeepOrderAndTypeMustBeKnown)
{
    Template t{kId, "Standup notes", MeetingType::standup, {}, true, Instant::fromSecondsSince1970(0)};
    EXPECT_EQ(t.toJson()["sections"_L1].toArray().size(), 0);
    // Both sections have order 1 and are listed B before A; the equal round trip shows reading
    // keeps list order rather than sorting.
    t.sections = {TemplateSection{Uuid::create(), "B", "p", 1}, TemplateSection{Uuid::create(), "A", "p", 1}};
    EXPECT_EQ(Template::fromJson(t.toJson()), t);
    QJsonObject o = t.toJson();
    // The meeting type string must be a known value, matched exactly.
    o["meetingType"_L1] = "Daily";
    EXPECT_THROW(Template::fromJson(o), Json::Error);
    QJsonObject s = t.sections[0].toJson();
    // A fractional order is refused.
    s["order"_L1] = 1.5;
    EXPECT_THROW(TemplateSection::fromJson(s), Json::Error);
}

TEST(TemplateJson, SectionOrderIsAnExact64BitInteger)
{
    // Through the JSON text and back, every 64-bit order stays exactly what it was.
    for (const qint64 order : {qint64(0), qint64(-7), (qint64(1) << 53) + 1, std::numeric_limits<qint64>::max(),
                               std::numeric_limits<qint64>::min(), qint64(9007199254740993)}) {
        const TemplateSection section{Uuid::create(), "Agenda", "What is planned?", order};
        // Goes through compact JSON text and back, not just the in-memory object.
        const QJsonObject back = Json::parseObject(Json::compact(section.toJson()));
        EXPECT_EQ(TemplateSection::fromJson(back).order, order) << order;
    }
    // Fractional and out-of-range numbers are refused, never rounded.
    const QByteArray prefix = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","prompt":"p","order":)";
    // 1e3 is accepted as the exact integer 1000. 9223372036854775808 is one past the qint64
    // maximum and is refused, and a quoted number is refused because it is a string.
    const struct {
        QByteArray number;
        std::optional<qint64> order;
    } cases[] = {
        {"12", 12},
        {"-12", -12},
        {"1e3", 1000},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"1.5", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"1e19", std::nullopt},
        {"-1e300", std::nullopt},
        {"-2.25", std::nullopt},
        {"\"3\"", std::nullopt},
    };
    for (const auto& c : cases) {
        const QJsonObject o = Json::parseObject(prefix + c.number + "}");
        if (c.order)
            EXPECT_EQ(TemplateSection::fromJson(o).order, *c.order) << c.number.constData();
        else
            EXPECT_THROW(TemplateSection::fromJson(o), Json::Error) << c.number.constData();
    }
}

TEST(SegmentsJsonDecoder, AgreesWithTheRecordForm)
{
    const char* id = R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")";
    // Each case gives the input and whether both readers must accept it; a trailing second array
    // and an unclosed one must both be refused.
    const struct { QByteArray json; bool ok; } cases[] = {
        {"[]", true},
        {QByteArray("[{") + id + R"(,"text":"a","startTime":1,"endTime":2.5,"confidence":0.9}])", true},
        {QByteArray("[{") + id + R"(,"text":"a","startTime":1,"endTime":2,"confidence":1,"speaker":"Speaker 1","extra":{"x":[1]}}])", true},
        {QByteArray("[{") + id + R"(,"text":"a","startTime":1,"endTime":2,"confidence":1,"speaker":null}])", true},
        {QByteArray("[{") + id + R"(,"text":"\u00e9\ud83c\udf99","startTime":-1e3,"endTime":0,"confidence":0}])", true},
        {QByteArray("[{") + id + R"(,"text":"a","startTime":1,"endTime":2}])", false},            // no confidence
        {QByteArray("[{") + id + R"(,"text":1,"startTime":1,"endTime":2,"confidence":1}])", false},  // text not a string
        {QByteArray("[{") + id + R"(,"text":"a","startTime":"1","endTime":2,"confidence":1}])", false},
        {QByteArray("[{") + id + R"(,"text":"a","startTime":1,"endTime":2,"confidence":1,"speaker":3}])", false},
        {R"([{"id":"nope","text":"a","startTime":1,"endTime":2,"confidence":1}])", false},
        {R"({"not":"an array"})", false},
        {"[1]", false},
        {"[", false},
        {"[] []", false},
    };
    for (const auto& c : cases) {
        std::optional<std::vector<TranscriptSegment>> fast, reference;
        // A thrown Json::Error leaves the optional empty, so a refusal by both readers compares
        // equal as two empty values.
        try { fast = SegmentsJsonDecoder::decode(c.json); } catch (const Json::Error&) {}
        try { reference = Transcript::segmentsFromJson(Json::parseArray(c.json)); } catch (const Json::Error&) {}
        EXPECT_EQ(fast.has_value(), c.ok) << c.json.toStdString();
        // Accepted input must also decode to exactly the same segments as the reference reader.
        EXPECT_EQ(fast, reference) << c.json.toStdString();
    }
}

TEST(MeetingPhase, DerivedFromStatusEnhancingAndNotes)
{
    Meeting m = bareMeeting();
    // With no meeting the phase is idle, whatever the enhancing flag says.
    EXPECT_EQ(MeetingPhases::derive(std::nullopt, true), MeetingPhase::idle);
    // A draft is prepared even while enhancing with notes. For a completed meeting, the enhancing
    // flag with notes gives enhancing, notes alone give complete, and neither gives ended.
    const struct { MeetingStatus status; bool enhancing; bool notes; MeetingPhase phase; } cases[] = {
        {MeetingStatus::draft, true, true, MeetingPhase::prepared},
        {MeetingStatus::recording, false, false, MeetingPhase::recording},
        {MeetingStatus::paused, true, false, MeetingPhase::paused},
        {MeetingStatus::completed, false, false, MeetingPhase::ended},
        {MeetingStatus::completed, true, true, MeetingPhase::enhancing},
        {MeetingStatus::completed, false, true, MeetingPhase::complete},
    };
    for (const auto& c : cases) {
        m.status = c.status;
        // Notes are set or cleared on each pass, since m is reused across cases.
        m.enhancedNotes = c.notes ? std::optional<EnhancedNote>(EnhancedNote{kId, kId, "s", {}, {}, {}, Instant{}}) : std::nullopt;
        EXPECT_EQ(MeetingPhases::derive(m, c.enhancing), c.phase);
    }
}
