#pragma once

#include "ActionType.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>

// One concrete action of the assistant. Nothing in the app creates, stores or reads one yet;
// the record exists with its JSON form for the rules that will carry actions out.
struct Action {
    QUuid id;
    ActionType type = ActionType::createTask;
    std::map<QString, QString> parameters;
    QString description;

    QJsonObject toJson() const;
    static Action fromJson(const QJsonValue& v);  // throws Json::Error

    friend bool operator==(const Action&, const Action&) = default;
};

template <>
struct std::hash<Action> {
    std::size_t operator()(const Action& a) const noexcept;
};
