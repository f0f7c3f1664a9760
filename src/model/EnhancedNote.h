/*
 * Declares the generated summary record for one meeting, linked by meetingID, holding its
 * decisions, action items and topics. The action-item array helpers are public statics, so a list
 * can be converted without a whole note.
 */
#pragma once

#include "ActionItem.h"

#include <vector>

// The structured result the language model makes from a finished meeting.
struct EnhancedNote {
    QUuid id;
    QUuid meetingID;
    QString summary;
    std::vector<QString> keyDecisions;
    std::vector<ActionItem> actionItems;
    std::vector<QString> topics;
    Instant generatedAt;

    QJsonObject toJson() const;
    static EnhancedNote fromJson(const QJsonValue& v);  // throws Json::Error

    static QJsonArray actionItemsToJson(const std::vector<ActionItem>& items);
    static std::vector<ActionItem> actionItemsFromJson(const QJsonArray& a);

    friend bool operator==(const EnhancedNote&, const EnhancedNote&) = default;
};

template <>
struct std::hash<EnhancedNote> {
    std::size_t operator()(const EnhancedNote& n) const noexcept;
};
