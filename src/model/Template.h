#pragma once

#include "MeetingType.h"
#include "TemplateSection.h"
#include "platform/foundation/Instant.h"

#include <vector>

// A note template for one kind of meeting: a named, ordered set of sections. Sections keep
// the order they were given in; nothing sorts them by `order`.
struct Template {
    QUuid id;
    QString name;
    MeetingType meetingType = MeetingType::other;
    std::vector<TemplateSection> sections;
    bool isBuiltIn = false;
    Instant createdAt;

    QJsonObject toJson() const;
    static Template fromJson(const QJsonValue& v);  // throws Json::Error

    friend bool operator==(const Template&, const Template&) = default;
};

template <>
struct std::hash<Template> {
    std::size_t operator()(const Template& t) const noexcept;
};
