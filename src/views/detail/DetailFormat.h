#pragma once

#include <QString>

// Key hints of the meeting detail, as this desktop writes them. (Dates come from DateTexts.)
namespace DetailFormat {

// The recording shortcut as this desktop writes it ("Ctrl+R").
QString recordShortcutText();

}  // namespace DetailFormat
