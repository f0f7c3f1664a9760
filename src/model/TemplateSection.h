#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

// One titled prompt of a note template, with its position.
struct TemplateSection {
    QUuid id;
    QString title;
    QString prompt;
    qint64 order = 0;

    QJsonObject toJson() const;
    static TemplateSection fromJson(const QJsonValue& v);  // throws Json::Error

    friend bool operator==(const TemplateSection&, const TemplateSection&) = default;
};

template <>
struct std::hash<TemplateSection> {
    std::size_t operator()(const TemplateSection& s) const noexcept;
};
