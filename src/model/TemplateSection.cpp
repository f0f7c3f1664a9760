/*
 * Maps a TemplateSection to and from a JSON object with keys id, title, prompt and order, and
 * hashes it by id alone.
 */
#include "TemplateSection.h"

#include "platform/foundation/Json.h"

#include <QHash>

using namespace Qt::StringLiterals;

QJsonObject TemplateSection::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, Json::uuid(id));
    o.insert("title"_L1, title);
    o.insert("prompt"_L1, prompt);
    o.insert("order"_L1, order);
    return o;
}

TemplateSection TemplateSection::fromJson(const QJsonValue& v)
{
    const QJsonObject o = Json::asObject(v, "template section");
    // Braced members are filled in declaration order: id, title, prompt, order.
    return TemplateSection{
        Json::requireUuid(o, "id"_L1),
        Json::requireString(o, "title"_L1),
        Json::requireString(o, "prompt"_L1),
        Json::requireInteger(o, "order"_L1),
    };
}

std::size_t std::hash<TemplateSection>::operator()(const TemplateSection& s) const noexcept { return qHash(s.id); }
