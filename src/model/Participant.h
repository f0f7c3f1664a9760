#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <cstddef>
#include <functional>
#include <optional>

// One attendee of a meeting.
struct Participant {
    QUuid id;
    QString name;
    std::optional<QString> email;
    bool isOrganizer = false;

    QJsonObject toJson() const;
    static Participant fromJson(const QJsonValue& v);  // throws Json::Error

    friend bool operator==(const Participant&, const Participant&) = default;
};

// All four fields, with a presence mark for the e-mail: an absent and an empty e-mail differ.
std::size_t hashValue(const Participant& p);
template <>
struct std::hash<Participant> {
    std::size_t operator()(const Participant& p) const noexcept { return hashValue(p); }
};
