#pragma once

#include "ActionType.h"
#include "platform/foundation/Instant.h"

#include <QString>
#include <QUuid>
#include <map>
#include <optional>

// One stored assistant rule: a trigger pattern looked for in meeting titles, the action it
// stands for, and the counters of how often it was suggested and confirmed.
struct Preference {
    QUuid id;
    QString triggerPattern;
    ActionType actionType = ActionType::createTask;
    std::map<QString, QString> actionParameters;
    QString description;
    double confidence = 0.0;
    qint64 timesSuggested = 0;
    qint64 timesConfirmed = 0;
    std::optional<Instant> lastTriggeredAt;
    Instant createdAt;

    friend bool operator==(const Preference&, const Preference&) = default;
};

template <>
struct std::hash<Preference> {
    std::size_t operator()(const Preference& p) const noexcept;
};
