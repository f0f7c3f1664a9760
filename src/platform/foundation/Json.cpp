/*
 * Decodes and encodes record fields over Qt's JSON types, and turns a missing key, a null, a wrong
 * type or bad text into a Json::Error. Readers find the key through require or optional, then pass
 * the value to a per-type check such as stringOf or numberOf, which throws with the key named. The
 * optional forms give nothing only for an absent key or a null, and still throw on a wrong type.
 * Dates cross Instant's 2001 base in both directions. Parsing and compact output wrap
 * QJsonDocument, and the UTF-8 checks guard text at the store's edge.
 */
#include "Json.h"

#include <QCborValue>

#include "Uuid.h"

#include <cmath>
#include <simdjson.h>

namespace Json {

namespace {

// Every failure in this file leaves through here. The message goes to runtime_error as UTF-8, and
// Error::description turns it back into a QString.
[[noreturn]] void fail(const QString& message) { throw Error(message.toStdString()); }

QJsonValue require(const QJsonObject& o, QLatin1StringView key)
{
    const auto it = o.constFind(key);
    if (it == o.constEnd())
        fail(QStringLiteral("No value associated with key \"%1\".").arg(key));
    // A null that is present counts as a failure for a required key, but its message differs from
    // the one for an absent key.
    if (it->isNull())
        fail(QStringLiteral("Expected a value for key \"%1\" but found null.").arg(key));
    return *it;
}

std::optional<QJsonValue> optional(const QJsonObject& o, QLatin1StringView key)
{
    const auto it = o.constFind(key);
    // Absent and null are treated alike, so a writer may either leave the key out or write null.
    if (it == o.constEnd() || it->isNull())
        return std::nullopt;
    return *it;
}

[[noreturn]] void typeMismatch(QLatin1StringView key, const char* expected)
{
    fail(QStringLiteral("Expected %1 for key \"%2\".").arg(QLatin1StringView(expected), key));
}

QString stringOf(const QJsonValue& v, QLatin1StringView key)
{
    if (!v.isString())
        typeMismatch(key, "a string");
    return v.toString();
}

double numberOf(const QJsonValue& v, QLatin1StringView key)
{
    if (!v.isDouble())
        typeMismatch(key, "a number");
    return v.toDouble();
}

QUuid uuidOf(const QJsonValue& v, QLatin1StringView key)
{
    // The string check comes first: a number fails with "a string", and only text reaches the
    // strict canonical parser.
    const QString text = stringOf(v, key);
    const auto id = Uuid::parse(QStringView(text));
    if (!id)
        fail(QStringLiteral("Attempted to decode UUID from invalid UUID string for key \"%1\".").arg(key));
    return *id;
}

}  // namespace

QString requireString(const QJsonObject& o, QLatin1StringView key) { return stringOf(require(o, key), key); }

std::optional<QString> optionalString(const QJsonObject& o, QLatin1StringView key)
{
    const auto v = optional(o, key);
    if (!v)
        return std::nullopt;
    return stringOf(*v, key);
}

double requireNumber(const QJsonObject& o, QLatin1StringView key) { return numberOf(require(o, key), key); }

qint64 requireInteger(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = require(o, key);
    // Called only for its throw: a value that is not a number fails here with "a number" before
    // any integer test.
    numberOf(v, key);
    // Integers keep all 64 bits in a JSON value; read through a double, those beyond 2^53
    // would come back rounded.
    const QCborValue exact = QCborValue::fromJsonValue(v);
    // A value held as an integer is returned with all 64 bits. Only values held as doubles go on
    // to the checks below.
    if (exact.isInteger())
        return exact.toInteger();
    // A number the parser kept as a double is an integer only when it is whole and exact.
    constexpr double kLargestExact = 9007199254740992.0;  // 2^53
    const double d = v.toDouble();
    // Example: 3.0 returns 3 and 3.5 fails the floor test. NaN fails it too, since NaN never
    // equals itself. Infinity and 1e300 pass the floor test but lie beyond 2^53.
    if (!(std::floor(d) == d) || d < -kLargestExact || d > kLargestExact)
        typeMismatch(key, "an integer");
    return static_cast<qint64>(d);
}

bool requireBool(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = require(o, key);
    if (!v.isBool())
        typeMismatch(key, "a boolean");
    return v.toBool();
}

QJsonArray requireArray(const QJsonObject& o, QLatin1StringView key)
{
    const QJsonValue v = require(o, key);
    if (!v.isArray())
        typeMismatch(key, "an array");
    return v.toArray();
}

QUuid requireUuid(const QJsonObject& o, QLatin1StringView key) { return uuidOf(require(o, key), key); }

std::optional<QUuid> optionalUuid(const QJsonObject& o, QLatin1StringView key)
{
    const auto v = optional(o, key);
    if (!v)
        return std::nullopt;
    return uuidOf(*v, key);
}

Instant requireDate(const QJsonObject& o, QLatin1StringView key)
{
    // The number counts seconds since 2001, so 0 gives 978307200 seconds since 1970.
    return Instant::fromSecondsSince2001(requireNumber(o, key));
}

std::optional<Instant> optionalDate(const QJsonObject& o, QLatin1StringView key)
{
    const auto v = optional(o, key);
    if (!v)
        return std::nullopt;
    // The value came through optional, so a null gives nothing here, where requireDate would
    // throw.
    return Instant::fromSecondsSince2001(numberOf(*v, key));
}

QJsonObject asObject(const QJsonValue& v, const char* what)
{
    if (!v.isObject())
        fail(QStringLiteral("Expected %1 to be an object.").arg(QLatin1StringView(what)));
    return v.toObject();
}

QString asString(const QJsonValue& v, const char* what)
{
    if (!v.isString())
        fail(QStringLiteral("Expected %1 to be a string.").arg(QLatin1StringView(what)));
    return v.toString();
}

std::vector<QString> stringList(const QJsonArray& a)
{
    // The first element that is not a string throws, and the message names "array element" but not
    // its position.
    return mapArray<QString>(a, [](const QJsonValue& v) { return asString(v, "array element"); });
}

QJsonValue number(double v)
{
    // JSON text has no form for NaN or infinity, so these throw before any value is built.
    if (!std::isfinite(v))
        fail(QStringLiteral("Unable to encode %1 directly in JSON.").arg(v));
    return QJsonValue(v);
}

// Inherits number's check, so a non-finite Instant throws as well.
QJsonValue date(Instant t) { return number(t.secondsSince2001()); }

QJsonValue uuid(const QUuid& id) { return QJsonValue(Uuid::toText(id)); }

QJsonArray strings(const std::vector<QString>& list)
{
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

QByteArray compact(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }
QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QJsonDocument parse(QByteArrayView utf8)
{
    QJsonParseError error{};
    // fromRawData wraps the caller's bytes without copying, so the view has to stay valid only for
    // the length of this call.
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("The given data was not valid JSON: %1 at offset %2.").arg(error.errorString()).arg(error.offset));
    return doc;
}

QJsonArray parseArray(QByteArrayView utf8)
{
    const QJsonDocument doc = parse(utf8);
    if (!doc.isArray())
        fail(QStringLiteral("Expected to decode an array but found an object instead."));
    return doc.array();
}

QJsonObject parseObject(QByteArrayView utf8)
{
    const QJsonDocument doc = parse(utf8);
    if (!doc.isObject())
        fail(QStringLiteral("Expected to decode an object but found an array instead."));
    return doc.object();
}

// True only for well-formed UTF-8. An empty view counts as valid.
bool isValidUtf8(QByteArrayView bytes)
{
    // simdjson picks the fastest validator for this processor at run time.
    return simdjson::validate_utf8(bytes.data(), std::size_t(bytes.size()));
}

bool hasUtf8Form(QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    // Walks UTF-16 code units, and a high surrogate must be followed at once by a low one, which
    // is then skipped. Example: D83D DE00 passes, while D83D at the end or a lone DE00 returns
    // false. An empty string returns true.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(s[i + 1]))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace Json
