#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The level meter's arithmetic: each bar's height from the current input level. The QML
// AudioWaveIndicator draws the bars this computes.
class AudioWaveMeter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(float audioLevel READ audioLevel WRITE setAudioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(int barCount READ barCount WRITE setBarCount NOTIFY geometryChanged)
    Q_PROPERTY(qreal maxHeight READ maxHeight WRITE setMaxHeight NOTIFY geometryChanged)
    Q_PROPERTY(qreal minHeightFraction READ minHeightFraction WRITE setMinHeightFraction NOTIFY geometryChanged)
    Q_PROPERTY(QList<qreal> multipliers READ multipliers WRITE setMultipliers NOTIFY geometryChanged)
    Q_PROPERTY(QList<qreal> phaseOffsets READ phaseOffsets WRITE setPhaseOffsets NOTIFY geometryChanged)
    // Bar heights in pixels, one per bar drawn.
    Q_PROPERTY(QList<qreal> barHeights READ barHeights NOTIFY barHeightsChanged)
    // Whether the level is above the rest threshold (the bars spring) or not (they ease out).
    Q_PROPERTY(bool active READ isActive NOTIFY audioLevelChanged)

public:
    static constexpr float kRestThreshold = 0.01f;

    struct Shape {
        int barCount = 4;
        double maxHeight = 16;
        double minHeightFraction = 0.15;
        QList<double> multipliers{0.7, 1.0, 0.85, 0.6};
        QList<double> phaseOffsets{0.0, 0.15, 0.08, 0.22};
    };

    // The fraction of the full height of a bar that follows the level by `multiplier` and is
    // raised by `phaseOffset`. The rest test uses the level as given (so a NaN level rests).
    static double heightFraction(float level, double multiplier, double phaseOffset, double minHeightFraction);
    // Every bar's height. A shape whose lists are shorter than barCount draws only the bars
    // that have both entries; a negative count draws none.
    static QList<double> barHeights(float level, const Shape& shape);

    explicit AudioWaveMeter(QObject* parent = nullptr);

    float audioLevel() const { return m_level; }
    void setAudioLevel(float level);
    int barCount() const { return m_shape.barCount; }
    void setBarCount(int n);
    qreal maxHeight() const { return m_shape.maxHeight; }
    void setMaxHeight(qreal h);
    qreal minHeightFraction() const { return m_shape.minHeightFraction; }
    void setMinHeightFraction(qreal f);
    QList<qreal> multipliers() const { return m_shape.multipliers; }
    void setMultipliers(const QList<qreal>& m);
    QList<qreal> phaseOffsets() const { return m_shape.phaseOffsets; }
    void setPhaseOffsets(const QList<qreal>& o);
    QList<qreal> barHeights() const { return m_heights; }
    bool isActive() const { return m_level > kRestThreshold; }

signals:
    void audioLevelChanged();
    void geometryChanged();
    void barHeightsChanged();

private:
    void recompute();

    float m_level = 0;
    Shape m_shape;
    QList<qreal> m_heights;
};
