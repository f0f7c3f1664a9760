#pragma once

#include "Instant.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>
#include <stdexcept>
#include <vector>

// Strict JSON coding shared by every record: QJsonValue's toString()/toDouble() fall back
// to defaults on a wrong type, so every required key is checked for presence and type here.
namespace Json {

// A value that cannot be encoded or decoded; what() is the user-facing detail text.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString description() const { return QString::fromUtf8(what()); }
};

// Reading. A missing key or a null gives nothing for the optional forms; every other
// mismatch throws Error naming the key.
QString requireString(const QJsonObject& o, QLatin1StringView key);
std::optional<QString> optionalString(const QJsonObject& o, QLatin1StringView key);
double requireNumber(const QJsonObject& o, QLatin1StringView key);
qint64 requireInteger(const QJsonObject& o, QLatin1StringView key);
bool requireBool(const QJsonObject& o, QLatin1StringView key);
QJsonArray requireArray(const QJsonObject& o, QLatin1StringView key);
QUuid requireUuid(const QJsonObject& o, QLatin1StringView key);
std::optional<QUuid> optionalUuid(const QJsonObject& o, QLatin1StringView key);
Instant requireDate(const QJsonObject& o, QLatin1StringView key);           // seconds since 2001
std::optional<Instant> optionalDate(const QJsonObject& o, QLatin1StringView key);
QJsonObject asObject(const QJsonValue& v, const char* what);
QString asString(const QJsonValue& v, const char* what);
std::vector<QString> stringList(const QJsonArray& a);

template <typename T, typename Fn>
std::vector<T> mapArray(const QJsonArray& a, Fn&& readElement)
{
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(a.size()));
    for (const QJsonValue& v : a)
        out.push_back(readElement(v));
    return out;
}

// Writing.
QJsonValue number(double v);     // throws Error for NaN and infinities, which JSON cannot hold
QJsonValue date(Instant t);      // seconds since 2001
QJsonValue uuid(const QUuid& id);
QJsonArray strings(const std::vector<QString>& list);

// Documents: compact text, and a parser that throws Error with the parser's message.
QByteArray compact(const QJsonArray& a);
QByteArray compact(const QJsonObject& o);
QJsonDocument parse(QByteArrayView utf8);
QJsonArray parseArray(QByteArrayView utf8);
QJsonObject parseObject(QByteArrayView utf8);

// UTF-8 checks at the text-column edge.
bool isValidUtf8(QByteArrayView bytes);
// A QString can hold unpaired surrogates, which have no UTF-8 form.
bool hasUtf8Form(QStringView text);

}  // namespace Json
