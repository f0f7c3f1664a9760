/*
 * Strips mnemonic markers from menu texts and turns key sequences given in several forms into
 * native key text.
 */
#include "app/MenuTexts.h"

#include <QKeySequence>

QString MenuTexts::withoutMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Example: "Save &&Quit" becomes "Save &Quit", and a lone '&' at the very end is kept as
        // it is.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;  // the marked character (or the second '&' of "&&") is kept
        out.append(text.at(i));
    }
    return out;
}

QString MenuTexts::keyHint(const QVariant& sequence)
{
    QKeySequence keys;
    if (sequence.metaType() == QMetaType::fromType<QKeySequence>()) {
        keys = sequence.value<QKeySequence>();
    } else if (sequence.metaType() == QMetaType::fromType<QString>()) {
        keys = QKeySequence(sequence.toString(), QKeySequence::PortableText);
    } else if (sequence.canConvert<int>()) {
        const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::StandardKey(sequence.toInt()));
        if (!bindings.isEmpty())
            keys = bindings.first();
    }
    return keys.toString(QKeySequence::NativeText);
}
