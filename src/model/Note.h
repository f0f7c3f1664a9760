#pragma once

#include "platform/foundation/Instant.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// A manual note: typed during a meeting and tied to it, or standalone in the notes library.
struct Note {
    QUuid id;
    std::optional<QUuid> meetingID;
    QString content;
    bool isPinned = false;
    Instant createdAt;
    Instant updatedAt;

    QJsonObject toJson() const;
    static Note fromJson(const QJsonValue& v);  // throws Json::Error

    friend bool operator==(const Note&, const Note&) = default;
};

template <>
struct std::hash<Note> {
    std::size_t operator()(const Note& n) const noexcept;
};
