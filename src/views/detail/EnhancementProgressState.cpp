#include "EnhancementProgressState.h"

#include "DetailRules.h"
#include "lifecycle/EnhancementCoordinator.h"
#include "lifecycle/MeetingViewModel.h"

#include <QCoreApplication>

const EnhancementProgressState::Step EnhancementProgressState::kSteps[4] = {
    {QT_TRANSLATE_NOOP("EnhancementProgressView", "Summary"), 0.25},
    {QT_TRANSLATE_NOOP("EnhancementProgressView", "Key Decisions"), 0.5},
    {QT_TRANSLATE_NOOP("EnhancementProgressView", "Action Items"), 0.75},
    {QT_TRANSLATE_NOOP("EnhancementProgressView", "Follow-up Questions"), 0.95},
};

EnhancementProgressState::EnhancementProgressState(QObject* parent) : QObject(parent) {}

QObject* EnhancementProgressState::model() const
{
    return m_model;
}

void EnhancementProgressState::setModel(QObject* model)
{
    auto* vm = qobject_cast<MeetingViewModel*>(model);
    if (vm == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = vm;
    if (vm)
        connect(vm, &MeetingViewModel::enhancementProgressChanged, this, &EnhancementProgressState::changed);
    emit modelChanged();
    emit changed();
}

QString EnhancementProgressState::stepText() const
{
    return m_model ? DetailRules::enhancementView(m_model->enhancementProgress()).stepText : QString();
}

double EnhancementProgressState::barValue() const
{
    return m_model ? DetailRules::enhancementView(m_model->enhancementProgress()).barValue : 0.0;
}

bool EnhancementProgressState::indeterminate() const
{
    return m_model && DetailRules::enhancementView(m_model->enhancementProgress()).indeterminate;
}

QString EnhancementProgressState::errorMessage() const
{
    return m_model ? DetailRules::enhancementView(m_model->enhancementProgress()).errorMessage : QString();
}

QVariantList EnhancementProgressState::steps() const
{
    QVariantList list;
    for (const Step& step : kSteps) {
        const bool done = m_model && DetailRules::isStepDone(m_model->enhancementProgress(), step.threshold);
        list.append(QVariantMap{{QStringLiteral("title"), QCoreApplication::translate("EnhancementProgressView", step.title)},
                                {QStringLiteral("done"), done}});
    }
    return list;
}

void EnhancementProgressState::cancel()
{
    if (m_model)
        m_model->enhancementCoordinator().cancel();
}
