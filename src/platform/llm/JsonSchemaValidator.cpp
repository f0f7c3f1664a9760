/*
 * Walks a JSON value and a schema object side by side and returns the first rule broken, as a
 * sentence that names where it happened. firstProblem starts check with an empty path. check tests
 * the type, then recurses into the properties of objects and the items of arrays, lengthening the
 * path as it goes, and stops at the first problem.
 */
#include "JsonSchemaValidator.h"

#include <QJsonArray>

#include <cmath>

namespace {

QString place(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("the answer") : path;
}

// A type name outside these six matches nothing, so a schema with one rejects every value. An
// integer is any number without a fraction: 3.0 passes and 3.5 fails.
bool hasType(const QJsonValue& value, const QString& type)
{
    if (type == QLatin1String("object"))
        return value.isObject();
    if (type == QLatin1String("array"))
        return value.isArray();
    if (type == QLatin1String("string"))
        return value.isString();
    if (type == QLatin1String("boolean"))
        return value.isBool();
    if (type == QLatin1String("number"))
        return value.isDouble();
    if (type == QLatin1String("integer"))
        return value.isDouble() && std::trunc(value.toDouble()) == value.toDouble();
    return false;
}

}  // namespace

std::optional<QString> JsonSchemaValidator::firstProblem(const QJsonValue& value, const QJsonObject& schema)
{
    return check(value, schema, QString());
}

std::optional<QString> JsonSchemaValidator::check(const QJsonValue& value, const QJsonObject& schema, const QString& path)
{
    // A schema without "type" skips this test, but the value is still walked below according to
    // its own kind.
    const QString type = schema.value(QLatin1String("type")).toString();
    if (!type.isEmpty() && !hasType(value, type))
        return QStringLiteral("%1 is not of type %2").arg(place(path), type);

    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonObject properties = schema.value(QLatin1String("properties")).toObject();
        // Every required key is tested before any property is descended into, so a missing key is
        // reported ahead of a wrong value elsewhere.
        for (const QJsonValue& key : schema.value(QLatin1String("required")).toArray()) {
            if (!object.contains(key.toString()))
                return QStringLiteral("%1 lacks the key %2").arg(place(path), key.toString());
        }
        // Only a literal false closes the object. A schema object given as additionalProperties
        // leaves extra keys allowed and unchecked.
        const bool closed = schema.value(QLatin1String("additionalProperties")) == QJsonValue(false);
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString childPath = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
            if (!properties.contains(it.key())) {
                if (closed)
                    return QStringLiteral("%1 has the unexpected key %2").arg(place(path), it.key());
                continue;
            }
            if (auto problem = check(it.value(), properties.value(it.key()).toObject(), childPath))
                return problem;
        }
    }

    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        const auto count = array.size();
        // Both bounds are inclusive: with minItems 2, one entry gives "topics has 1 entries, fewer
        // than 2".
        if (schema.contains(QLatin1String("minItems")) && count < schema.value(QLatin1String("minItems")).toInteger())
            return QStringLiteral("%1 has %2 entries, fewer than %3")
                .arg(place(path)).arg(count).arg(schema.value(QLatin1String("minItems")).toInteger());
        if (schema.contains(QLatin1String("maxItems")) && count > schema.value(QLatin1String("maxItems")).toInteger())
            return QStringLiteral("%1 has %2 entries, more than %3")
                .arg(place(path)).arg(count).arg(schema.value(QLatin1String("maxItems")).toInteger());
        const QJsonObject items = schema.value(QLatin1String("items")).toObject();
        if (!items.isEmpty()) {
            for (qsizetype i = 0; i < count; ++i) {
                // Item paths use brackets after place(), so key "name" in item 0 of a top-level
                // array is reported as "the answer[0].name".
                if (auto problem = check(array.at(i), items, QStringLiteral("%1[%2]").arg(place(path)).arg(i)))
                    return problem;
            }
        }
    }
    return std::nullopt;
}
