#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MeetingViewModel;

// What the enhancement progress card shows, derived from the application state's enhancement
// phase each time it changes; Cancel goes to the enhancement coordinator.
class EnhancementProgressState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString stepText READ stepText NOTIFY changed)
    Q_PROPERTY(double barValue READ barValue NOTIFY changed)
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)

public:
    // The checklist: titles and the progress each must pass.
    struct Step {
        const char* title;
        double threshold;
    };
    static const Step kSteps[4];

    explicit EnhancementProgressState(QObject* parent = nullptr);

    QObject* model() const;
    void setModel(QObject* model);
    QString stepText() const;
    double barValue() const;
    bool indeterminate() const;
    QString errorMessage() const;
    // One entry per step: {"title": ..., "done": ...}.
    QVariantList steps() const;

    // Cancels the running enhancement; with none running it only sets the idle phase again.
    Q_INVOKABLE void cancel();

signals:
    void modelChanged();
    void changed();

private:
    QPointer<MeetingViewModel> m_model;
};
