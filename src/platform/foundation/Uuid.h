#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>
#include <optional>

// Identifier text is the upper-case canonical 8-4-4-4-12 form everywhere (store and JSON).
namespace Uuid {

QUuid create();
QString toText(const QUuid& id);
// Accepts exactly 36 characters in 8-4-4-4-12 hexadecimal form, either case; braces,
// other lengths and the nil-looking garbage QUuid tolerates give nothing.
std::optional<QUuid> parse(QStringView text);
std::optional<QUuid> parse(QByteArrayView utf8);

}  // namespace Uuid
