// Feeds arbitrary bytes to every JSON form of the records and to the store's row readers
// (through rows planted with a raw connection). Any failure must be a clean error.
#include "model/Meeting.h"
#include "model/SegmentsJsonDecoder.h"
#include "model/Template.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace {

// Drops every Qt message, so that what the readers log about rejected input does not flood the
// fuzzer's output.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// One database is shared by every input: the manager reads it, and a second raw connection to the
// same file plants rows without going through the manager. The five prepared inserts are indexed
// by the table numbers that plantAndRead switches on.
struct Store {
    // The directory goes under /dev/shm when it exists, so the database lives in memory.
    QTemporaryDir dir{QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/lirra-fuzz-XXXXXX") : QDir::tempPath() + "/lirra-fuzz-XXXXXX"};
    QString path = dir.filePath("fuzz.sqlite3");
    DatabaseManager manager{path};
    sqlite3* raw = nullptr;
    sqlite3_stmt* inserts[5] = {};

    Store()
    {
        // Members are built in declaration order, so the manager has already opened the file
        // before this second connection does.
        sqlite3_open(path.toUtf8().constData(), &raw);
        // No syncs and an in-memory journal, so each input's writes cost no disk flushes.
        sqlite3_exec(raw, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;", nullptr, nullptr, nullptr);
        // Each insert takes the id as ?1 and the fuzzed text as ?2. The transcript and
        // enhanced-note rows name the same fixed id that case 1 below fetches.
        const char* sql[5] = {
            "INSERT INTO meetings VALUES (?1,'t',1,NULL,NULL,?2,?2,1,1,?2,NULL)",
            "INSERT INTO transcripts VALUES (?1,'E621E1F8-C36C-495A-93FC-0C247A3E6E5F',?2,'en-US',1)",
            "INSERT INTO enhanced_notes VALUES (?1,'E621E1F8-C36C-495A-93FC-0C247A3E6E5F','s',?2,?2,?2,1)",
            "INSERT INTO preferences VALUES (?1,'p','x',?2,'d',0,0,0,NULL,1)",
            "INSERT INTO notes VALUES (?1,?2,'c',0,1,1)",
        };
        for (int i = 0; i < 5; ++i)
            sqlite3_prepare_v2(raw, sql[i], -1, &inserts[i], nullptr);
    }
};

void plantAndRead(Store& s, int table, const uint8_t* data, size_t size)
{
    // Each input starts from empty tables, so a read sees only the row planted now.
    sqlite3_exec(s.raw, "DELETE FROM meetings; DELETE FROM transcripts; DELETE FROM enhanced_notes; DELETE FROM preferences; DELETE FROM notes;",
                 nullptr, nullptr, nullptr);
    // The first byte sets the id's length, at most 39 and never past the end. For example, with
    // size 10 and data[0] = 85: 85 % 40 = 5, so the id is bytes 1–5 and rest is 10 − 5 − 1 = 4,
    // bytes 6–9.
    const size_t idLen = size > 0 ? std::min<size_t>(data[0] % 40, size - 1) : 0;
    sqlite3_stmt* st = s.inserts[table];
    // The statement was stepped for an earlier input, so it is reset before it is bound again.
    sqlite3_reset(st);
    sqlite3_bind_text(st, 1, reinterpret_cast<const char*>(data + (size ? 1 : 0)), int(idLen), SQLITE_TRANSIENT);
    const size_t rest = size > idLen + 1 ? size - idLen - 1 : 0;
    sqlite3_bind_text(st, 2, reinterpret_cast<const char*>(data + idLen + (size ? 1 : 0)), int(rest), SQLITE_TRANSIENT);
    // The step's result is ignored: if the insert fails, the read runs on empty tables.
    sqlite3_step(st);
    // Only DatabaseError is caught; any other exception escapes, and the fuzzer reports it.
    try {
        switch (table) {
        case 0: s.manager.fetchMeetings(); break;
        case 1: s.manager.fetchTranscript(*Uuid::parse(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")); break;
        case 2: s.manager.fetchAllEnhancedNotes(); break;
        case 3: s.manager.fetchPreferences(); break;
        case 4: s.manager.fetchAllNotes(); break;
        }
    } catch (const DatabaseError&) {
    }
}

template <typename Read>
void readJson(QByteArrayView bytes, Read&& read)
{
    try {
        const QJsonDocument doc = Json::parse(bytes);
        // A top-level array feeds each element to the reader; anything else is read as one object.
        if (doc.isArray())
            for (const QJsonValue& v : doc.array())
                read(v);
        else
            read(QJsonValue(doc.object()));
    } catch (const Json::Error&) {
    }
}

// The fast segments decoder must agree with the record's own JSON form: whatever it accepts
// the record accepts with the same result, and whatever the record refuses it refuses too.
// (It may refuse numbers beyond what a double holds, which the record reads as infinity.)
void compareSegmentDecoders(QByteArrayView bytes)
{
    // The comparison is made only on valid UTF-8.
    if (!Json::isValidUtf8(bytes))
        return;
    std::optional<std::vector<TranscriptSegment>> fast, reference;
    try {
        fast = SegmentsJsonDecoder::decode(bytes);
    } catch (const Json::Error&) {
    }
    try {
        reference = Transcript::segmentsFromJson(Json::parseArray(bytes));
    } catch (const Json::Error&) {
    }
    // A refusal by the fast decoder alone is allowed; it traps only when the fast decoder accepts
    // something the reference refuses, or yields different segments.
    if (fast && (!reference || *fast != *reference))
        __builtin_trap();
    if (!reference && fast)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static's initialiser installs the handler once, on the first input.
    static bool once = (qInstallMessageHandler(quiet), true);
    (void)once;
    // The store is built on the first input and reused after it.
    static Store store;
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Selector values 0–6 pick a JSON form and 7 the decoder comparison; 8–12 plant into tables
    // 0–4. For example, 21 % 13 = 8 gives the meetings table.
    switch (selector % 13) {
    case 0: readJson(bytes, [](const QJsonValue& v) { Meeting::fromJson(v).toJson(); }); break;
    case 1: readJson(bytes, [](const QJsonValue& v) { Participant::fromJson(v); }); break;
    case 2: readJson(bytes, [](const QJsonValue& v) { TranscriptSegment::fromJson(v); }); break;
    case 3: readJson(bytes, [](const QJsonValue& v) { Transcript::fromJson(v); }); break;
    case 4: readJson(bytes, [](const QJsonValue& v) { EnhancedNote::fromJson(v); }); break;
    case 5: readJson(bytes, [](const QJsonValue& v) { ActionItem::fromJson(v); Note::fromJson(v); }); break;
    case 6: readJson(bytes, [](const QJsonValue& v) { Template::fromJson(v); }); break;
    case 7: compareSegmentDecoders(bytes); break;
    // The bytes after the selector are passed on, and plantAndRead takes its own first byte as the
    // id length.
    default: plantAndRead(store, (selector % 13) - 8, data + 1, size - 1); break;
    }
    return 0;
}
