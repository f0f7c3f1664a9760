/*
 * Defines a fixed set of bundled and system fonts and exposes them as constant properties of the
 * QML Fonts singleton. The face table drives three steps: registerBundledFonts loads each file
 * into QFontDatabase and sets family substitutions, face builds a QFont from a table entry found
 * by face name, and verifyBundledFonts checks that each built font resolves to its own family.
 * Every named accessor builds its font through once, so the font is made on first read and the
 * same value is returned afterwards.
 */
#include "Typography.h"

#include "platform/foundation/Logging.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLoggingCategory>

LIRRA_LOGGING_CATEGORY(lcTypography, "Typography")

namespace {
// Used with QFont::AbsoluteSpacing in sectionLabel, so this is a distance added between letters,
// not a percentage.
constexpr double kSectionLabelTracking = 0.08;

// Built once, on first use, and then handed out by value: every read is the same font.
template <typename Make>
const QFont& once(Make make)
{
    // Each lambda expression has its own type, so each accessor instantiates its own copy of this
    // template and owns its own static; the language makes that first initialisation thread-safe.
    static const QFont font = make();
    return font;
}
}  // namespace

const std::array<Typography::Face, 5>& Typography::faces()
{
    // The face names here are the keys face() searches; each family must be the one the file
    // itself registers, since verifyBundledFonts compares the resolved family against it.
    static const std::array<Face, 5> table{{
        {"InstrumentSerif-Regular", ":/Lirra/Design/resources/fonts/InstrumentSerif-Regular.ttf", "Instrument Serif", QFont::Normal},
        {"InstrumentSans-Regular", ":/Lirra/Design/resources/fonts/InstrumentSans-Regular.ttf", "Instrument Sans", QFont::Normal},
        {"InstrumentSans-Medium", ":/Lirra/Design/resources/fonts/InstrumentSans-Medium.ttf", "Instrument Sans", QFont::Medium},
        {"InstrumentSans-SemiBold", ":/Lirra/Design/resources/fonts/InstrumentSans-SemiBold.ttf", "Instrument Sans", QFont::DemiBold},
        {"JetBrainsMono-Light", ":/Lirra/Design/resources/fonts/JetBrainsMono-Light.ttf", "JetBrains Mono", QFont::Light},
    }};
    return table;
}

bool Typography::registerBundledFonts()
{
    // The lambda runs only on the first call; later calls return its stored result, so a file that
    // failed to load is not retried.
    static const bool ok = [] {
        bool all = true;
        for (const Face& f : faces()) {
            const QString file = QString::fromLatin1(f.file);
            // QFontDatabase reports a file it could not load with a negative id; the loop goes on
            // so the other faces still register.
            if (QFontDatabase::addApplicationFont(file) < 0) {
                qCWarning(lcTypography, "Could not load the font file %s", qUtf8Printable(file));
                all = false;
            }
        }
        // Characters the bundled faces lack come from the system's faces (a QML family list is
        // no fallback chain).
        const QString systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        QFont::insertSubstitutions(QStringLiteral("Instrument Sans"), {systemFamily, QStringLiteral("DejaVu Sans")});
        QFont::insertSubstitutions(QStringLiteral("Instrument Serif"), {QStringLiteral("DejaVu Serif"), systemFamily});
        QFont::insertSubstitutions(QStringLiteral("JetBrains Mono"), {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
        return all;
    }();
    return ok;
}

bool Typography::verifyBundledFonts()
{
    static const bool ok = [] {
        // Registering first keeps the check meaningful even when it runs before main or the
        // singleton has registered the fonts.
        registerBundledFonts();
        // Qt substitutes silently when a face is missing: say so.
        bool all = true;
        for (const Face& f : faces()) {
            const QFontInfo info(face(QString::fromLatin1(f.faceName), 14));
            // QFontInfo reports the family Qt actually matched; when a file failed to load it
            // names a substitute instead, and that mismatch flags the face.
            if (info.family() != QLatin1StringView(f.family)) {
                qCWarning(lcTypography, "The face %s resolves to %s", f.faceName, qUtf8Printable(info.family()));
                all = false;
            }
        }
        return all;
    }();
    return ok;
}

QFont Typography::face(const QString& faceName, int pixelSize)
{
    for (const Face& f : faces()) {
        if (faceName != QLatin1StringView(f.faceName))
            continue;
        QFont font(QString::fromLatin1(f.family));
        font.setWeight(f.weight);
        font.setStyle(QFont::StyleNormal);
        font.setPixelSize(pixelSize);
        return font;
    }
    // An unknown face name gives the application's default font at the requested size instead of
    // failing.
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

QFont Typography::system(QFont::Weight weight, int pixelSize)
{
    // Starting from the platform's general font keeps its family and other attributes; only the
    // weight and size are overridden.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    font.setPixelSize(pixelSize);
    return font;
}

Typography::Typography(QObject* parent) : QObject(parent)
{
    // Reading a font through the QML singleton on its first use then finds the bundled families
    // registered.
    registerBundledFonts();
}

Typography* Typography::create(QQmlEngine*, QJSEngine*)
{
    return new Typography;
}

QFont Typography::serifRegular40() { return once([] { return face(QStringLiteral("InstrumentSerif-Regular"), 40); }); }
QFont Typography::serifRegular28() { return once([] { return face(QStringLiteral("InstrumentSerif-Regular"), 28); }); }
QFont Typography::sansSemiBold18() { return once([] { return face(QStringLiteral("InstrumentSans-SemiBold"), 18); }); }
QFont Typography::sansRegular16() { return once([] { return face(QStringLiteral("InstrumentSans-Regular"), 16); }); }
QFont Typography::sansMedium16() { return once([] { return face(QStringLiteral("InstrumentSans-Medium"), 16); }); }
QFont Typography::sansSemiBold16() { return once([] { return face(QStringLiteral("InstrumentSans-SemiBold"), 16); }); }
QFont Typography::sansRegular14() { return once([] { return face(QStringLiteral("InstrumentSans-Regular"), 14); }); }
QFont Typography::sansMedium14() { return once([] { return face(QStringLiteral("InstrumentSans-Medium"), 14); }); }
QFont Typography::sansSemiBold14() { return once([] { return face(QStringLiteral("InstrumentSans-SemiBold"), 14); }); }
QFont Typography::sansMedium12() { return once([] { return face(QStringLiteral("InstrumentSans-Medium"), 12); }); }
QFont Typography::sansSemiBold12() { return once([] { return face(QStringLiteral("InstrumentSans-SemiBold"), 12); }); }
QFont Typography::sansSemiBold10() { return once([] { return face(QStringLiteral("InstrumentSans-SemiBold"), 10); }); }
QFont Typography::monoLight14() { return once([] { return face(QStringLiteral("JetBrainsMono-Light"), 14); }); }
QFont Typography::monoLight12() { return once([] { return face(QStringLiteral("JetBrainsMono-Light"), 12); }); }
QFont Typography::systemUltraLight64() { return once([] { return system(QFont::ExtraLight, 64); }); }
QFont Typography::system48() { return once([] { return system(QFont::Normal, 48); }); }
QFont Typography::systemLight40() { return once([] { return system(QFont::Light, 40); }); }
QFont Typography::system32() { return once([] { return system(QFont::Normal, 32); }); }
QFont Typography::system24() { return once([] { return system(QFont::Normal, 24); }); }
QFont Typography::system20() { return once([] { return system(QFont::Normal, 20); }); }

QFont Typography::groupHeader()
{
    return once([] {
        // This is a copy of the cached sansSemiBold12, so changing its capitalisation leaves that
        // font untouched.
        QFont font = sansSemiBold12();
        font.setCapitalization(QFont::AllUppercase);
        return font;
    });
}

QFont Typography::sectionLabel()
{
    return once([] {
        QFont font = sansMedium12();
        font.setCapitalization(QFont::AllUppercase);
        font.setLetterSpacing(QFont::AbsoluteSpacing, kSectionLabelTracking);
        return font;
    });
}
