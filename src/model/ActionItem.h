/*
 * Declares one task of an enhanced note, with JSON conversion, field-wise equality and a std::hash
 * that uses only the id, so items can key unordered containers.
 */
#pragma once

#include "platform/foundation/Instant.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// One task inside an enhanced note.
struct ActionItem {
    QUuid id;
    QString description;
    std::optional<QString> assignee;
    std::optional<Instant> dueDate;
    bool isCompleted = false;

    QJsonObject toJson() const;
    static ActionItem fromJson(const QJsonValue& v);  // throws Json::Error

    friend bool operator==(const ActionItem&, const ActionItem&) = default;
};

template <>
struct std::hash<ActionItem> {
    std::size_t operator()(const ActionItem& a) const noexcept;
};
