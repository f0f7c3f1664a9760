#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Checks a JSON value against the subset of JSON Schema that our structured requests use:
// "type" (object, array, string, integer, number, boolean), "properties", "required",
// "additionalProperties": false, "items", "minItems" and "maxItems". Servers differ in how
// well they enforce a schema, so every answer is checked here again.
class JsonSchemaValidator {
public:
    // The first problem found, naming the place ("topics: ...") but never quoting the value;
    // nothing when the value conforms.
    static std::optional<QString> firstProblem(const QJsonValue& value, const QJsonObject& schema);

private:
    static std::optional<QString> check(const QJsonValue& value, const QJsonObject& schema, const QString& path);
};
