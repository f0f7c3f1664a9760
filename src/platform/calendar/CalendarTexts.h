#pragma once

#include "platform/calendar/CalendarEvent.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>

// The texts of a calendar event as the app keeps and shows them. Calendar data comes from anyone
// who can send an invitation, who chooses its title, attendees and their number: every text is
// bounded where it is read, before anything keeps a copy, and no control character (terminal
// escapes, carriage returns) reaches the meeting list or a stored meeting.
namespace CalendarTexts {

// Lengths in UTF-16 units, the "…" that ends a shortened text counted in.
inline constexpr qsizetype kMaxTitleCharacters = 300;      // a card shows one line of it
inline constexpr qsizetype kMaxNameCharacters = 200;       // an attendee's name
inline constexpr qsizetype kMaxAddressCharacters = 320;    // a calendar address ("mailto:" and an e-mail address)
inline constexpr qsizetype kMaxIdentifierCharacters = 255; // an event's UID
// Attendees read of one event, in the event's order.
inline constexpr std::size_t kMaxAttendees = 100;

// Control characters other than tab and line feed removed.
QString withoutControlCharacters(const QString& text);

// `utf8` without control characters (see above), at most `maxCharacters` long: a longer text is
// cut at a character boundary (never inside a surrogate pair or before a combining mark) and ends
// in "…". Decodes only as much of `utf8` as the result needs, however long it is.
QString capped(QByteArrayView utf8, qsizetype maxCharacters);
QString capped(const QString& text, qsizetype maxCharacters);

// An identifier short enough to keep. A longer one becomes its beginning, "#" and a digest of
// the whole, so that two long identifiers with the same beginning stay apart.
QString cappedIdentifier(QByteArrayView utf8);
QString cappedIdentifier(const QString& identifier);

// The event with every text capped and cleaned as above and at most kMaxAttendees attendees; a
// title or name (of an attendee, of the calendar) left empty counts as none.
CalendarEvent shownForm(CalendarEvent event);

}  // namespace CalendarTexts
