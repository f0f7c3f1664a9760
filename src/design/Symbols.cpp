/*
 * Maps the design's symbol names onto bundled SVG files through one constant table. Each entry
 * gives the symbol name, the file's base name and whether it is drawn filled; several names share
 * one file (the ".fill" name and its plain one, for instance). find does the lookup that every
 * other function, and SymbolImage, builds on; resourcePath turns an entry into a resource path and
 * source into a "qrc" URL for QML.
 */
#include "Symbols.h"

#include <QStringList>


namespace {
// Outline icons stand in for the ".fill" variants; only glyphs that are solid shapes (play,
// pause, stop) are drawn filled.
constexpr Symbols::Entry kTable[] = {
    {"apple.logo", "apple", false},
    {"arrow.down.circle", "circle-arrow-down", false},
    {"arrow.down.circle.fill", "circle-arrow-down", false},
    {"arrow.right.circle", "circle-arrow-right", false},
    {"arrow.triangle.2.circlepath", "refresh-cw", false},
    {"arrow.up.circle.fill", "circle-arrow-up", false},
    {"bell.fill", "bell", false},
    {"bolt.fill", "zap", false},
    {"brain.head.profile", "brain", false},
    {"calendar", "calendar", false},
    {"calendar.badge.checkmark", "calendar-check", false},
    {"calendar.badge.clock", "calendar-clock", false},
    {"calendar.badge.plus", "calendar-plus", false},
    {"checklist", "list-checks", false},
    {"checkmark.circle", "circle-check", false},
    {"checkmark.circle.fill", "circle-check", false},
    {"chevron.right", "chevron-right", false},
    {"circle", "circle", false},
    {"clock", "clock", false},
    {"cpu", "cpu", false},
    {"doc.text", "file-text", false},
    {"envelope.fill", "mail", false},
    {"exclamationmark.triangle.fill", "triangle-alert", false},
    {"flask", "flask-conical", false},
    {"gear", "settings", false},
    {"gear.badge.xmark", "settings", false},
    {"hand.raised.fill", "hand", false},
    {"icloud.fill", "cloud", false},
    {"info.circle.fill", "info", false},
    {"internaldrive.fill", "hard-drive", false},
    {"leaf.fill", "leaf", false},
    {"list.bullet.clipboard", "clipboard-list", false},
    {"lock.shield.fill", "shield-check", false},
    {"macwindow", "app-window", false},
    {"mic.badge.plus", "mic-vocal", false},
    {"mic.fill", "mic", false},
    {"note.text", "notebook-text", false},
    {"pause.circle.fill", "circle-pause", false},
    {"pause.fill", "pause", true},
    {"person.2", "users", false},
    {"pin", "pin", false},
    {"pin.fill", "pin", false},
    {"pin.slash", "pin-off", false},
    {"play.fill", "play", true},
    {"pip", "picture-in-picture-2", false},
    {"plus", "plus", false},
    {"power", "power", false},
    {"questionmark.circle.fill", "circle-question-mark", false},
    {"record.circle", "circle-dot", false},
    {"record.circle.fill", "circle-dot", false},
    {"slider.horizontal.3", "sliders-horizontal", false},
    {"sparkles", "sparkles", false},
    {"speaker", "speaker", false},
    {"speaker.slash", "volume-off", false},
    {"stop.fill", "square", true},
    {"tag", "tag", false},
    {"text.alignleft", "text-align-start", false},
    {"text.document", "file-text", false},
    {"trash", "trash-2", false},
    {"tray", "inbox", false},
    {"waveform", "audio-waveform", false},
    {"waveform.badge.mic", "audio-lines", false},
    {"xmark", "x", false},
};
}  // namespace

// A linear scan in table order; the first exact, case-sensitive match wins, and an unknown name
// gives nullptr.
const Symbols::Entry* Symbols::find(QStringView name)
{
    for (const Entry& e : kTable)
        if (name == QLatin1StringView(e.name))
            return &e;
    return nullptr;
}

QString Symbols::resourcePath(QStringView name)
{
    const Entry* e = find(name);
    // Example: "gear" gives ":/Lirra/Design/resources/symbols/settings.svg".
    return e ? QStringLiteral(":/Lirra/Design/resources/symbols/%1.svg").arg(QLatin1StringView(e->file)) : QString();
}

QStringList Symbols::names()
{
    // Names in table order; the shared file names are not listed.
    QStringList out;
    for (const Entry& e : kTable)
        out << QString::fromLatin1(e.name);
    return out;
}

QString Symbols::source(const QString& name) const
{
    const QString path = resourcePath(name);
    // Prefixing "qrc" to the ":/..." path forms a "qrc:/..." URL; an unknown name yields an empty
    // string.
    return path.isEmpty() ? QString() : QStringLiteral("qrc") + path;
}
