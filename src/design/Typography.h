#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>

class QJSEngine;
class QQmlEngine;

// The app's twenty fonts and the section-label style, exposed to QML as `Fonts`
// (`font: Fonts.sansRegular14`). Sizes are pixels. The three custom families are bundled
// with the design module and registered once per process by registerBundledFonts().
class Typography : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Fonts)
    QML_SINGLETON
    Q_PROPERTY(QFont serifRegular40 READ serifRegular40 CONSTANT)
    Q_PROPERTY(QFont serifRegular28 READ serifRegular28 CONSTANT)
    Q_PROPERTY(QFont sansSemiBold18 READ sansSemiBold18 CONSTANT)
    Q_PROPERTY(QFont sansRegular16 READ sansRegular16 CONSTANT)
    Q_PROPERTY(QFont sansMedium16 READ sansMedium16 CONSTANT)
    Q_PROPERTY(QFont sansSemiBold16 READ sansSemiBold16 CONSTANT)
    Q_PROPERTY(QFont sansRegular14 READ sansRegular14 CONSTANT)
    Q_PROPERTY(QFont sansMedium14 READ sansMedium14 CONSTANT)
    Q_PROPERTY(QFont sansSemiBold14 READ sansSemiBold14 CONSTANT)
    Q_PROPERTY(QFont sansMedium12 READ sansMedium12 CONSTANT)
    Q_PROPERTY(QFont sansSemiBold12 READ sansSemiBold12 CONSTANT)
    Q_PROPERTY(QFont sansSemiBold10 READ sansSemiBold10 CONSTANT)
    Q_PROPERTY(QFont monoLight14 READ monoLight14 CONSTANT)
    Q_PROPERTY(QFont monoLight12 READ monoLight12 CONSTANT)
    Q_PROPERTY(QFont systemUltraLight64 READ systemUltraLight64 CONSTANT)
    Q_PROPERTY(QFont system48 READ system48 CONSTANT)
    Q_PROPERTY(QFont systemLight40 READ systemLight40 CONSTANT)
    Q_PROPERTY(QFont system32 READ system32 CONSTANT)
    Q_PROPERTY(QFont system24 READ system24 CONSTANT)
    Q_PROPERTY(QFont system20 READ system20 CONSTANT)
    // sansMedium12, shown in capitals, 0.08 px of tracking (SectionLabel.qml adds the colour).
    Q_PROPERTY(QFont sectionLabel READ sectionLabel CONSTANT)
    // sansSemiBold12 shown in capitals: the date-group headers of the lists. The text keeps its
    // case ("Today"), so a screen reader says the word, not the letters.
    Q_PROPERTY(QFont groupHeader READ groupHeader CONSTANT)

public:
    // A bundled face, requested by its face name.
    struct Face {
        const char* faceName;  // "InstrumentSans-Medium"
        const char* file;      // resource path
        const char* family;    // the family the file registers
        QFont::Weight weight;
    };
    static const std::array<Face, 5>& faces();

    // Registers the bundled faces with QFontDatabase and the fallback substitutions for
    // characters they lack. Call it once the application object exists (main does, and the
    // QML singleton does on first use); later calls do nothing. Logs a file that fails to
    // load, and returns whether every file loaded.
    static bool registerBundledFonts();
    // Whether every bundled face resolves to its own family (a warning for each that does not).
    // Resolving every face costs time the first frame does not need: the app checks once its
    // window shows.
    static bool verifyBundledFonts();
    // A font of a bundled face at a pixel size (an unknown face name gives the default font).
    static QFont face(const QString& faceName, int pixelSize);
    // The system font family at a weight and pixel size.
    static QFont system(QFont::Weight weight, int pixelSize);

    explicit Typography(QObject* parent = nullptr);
    static Typography* create(QQmlEngine*, QJSEngine*);

    static QFont serifRegular40();
    static QFont serifRegular28();
    static QFont sansSemiBold18();
    static QFont sansRegular16();
    static QFont sansMedium16();
    static QFont sansSemiBold16();
    static QFont sansRegular14();
    static QFont sansMedium14();
    static QFont sansSemiBold14();
    static QFont sansMedium12();
    static QFont sansSemiBold12();
    static QFont sansSemiBold10();
    static QFont monoLight14();
    static QFont monoLight12();
    static QFont systemUltraLight64();
    static QFont system48();
    static QFont systemLight40();
    static QFont system32();
    static QFont system24();
    static QFont system20();
    static QFont sectionLabel();
    static QFont groupHeader();
};
