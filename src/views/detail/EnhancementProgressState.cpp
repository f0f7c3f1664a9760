/*
 * Feeds the enhancement progress card for one meeting. Each property reads that meeting's phase
 * from the enhancement coordinator when asked and passes it through DetailRules, so nothing is
 * cached and one changed signal refreshes every property. The meeting is the one named by
 * meetingId, or the model's current meeting when that identifier does not parse. Without a model
 * the phase stays idle, which gives an empty card.
 */
#include "EnhancementProgressState.h"

#include "DetailRules.h"
#include "lifecycle/EnhancementCoordinator.h"
#include "lifecycle/MeetingViewModel.h"
#include "platform/foundation/Uuid.h"

#include <QCoreApplication>

// The thresholds rise with the steps, so the checklist ticks off in order as progress grows. The
// titles are only marked for translation here and are translated when steps() builds its list.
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
    // Anything that is not a MeetingViewModel counts as no model.
    auto* vm = qobject_cast<MeetingViewModel*>(model);
    if (vm == m_model)
        return;
    // Signals from the old model itself stop reaching this object before the new one is wired.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = vm;
    if (vm) {
        connect(vm, &MeetingViewModel::enhancementProgressChanged, this, &EnhancementProgressState::changed);
        connect(vm, &MeetingViewModel::currentMeetingChanged, this, &EnhancementProgressState::changed);
        // Changes the coordinator reports for other meetings are filtered out here.
        connect(&vm->enhancementCoordinator(), &EnhancementCoordinator::enhancementChanged, this,
                [this](const QUuid& meetingID) {
                    if (shownMeeting() == meetingID)
                        emit changed();
                });
    }
    // changed goes out even when the model is cleared, so the card falls back to the idle phase.
    emit modelChanged();
    emit changed();
}

void EnhancementProgressState::setMeetingId(const QString& id)
{
    if (id == m_meetingId)
        return;
    m_meetingId = id;
    emit meetingIdChanged();
    emit changed();
}

std::optional<QUuid> EnhancementProgressState::shownMeeting() const
{
    // An identifier that parses wins; an empty or unreadable one falls back to the current
    // meeting.
    if (const auto id = Uuid::parse(m_meetingId))
        return id;
    if (m_model && m_model->currentMeeting())
        return m_model->currentMeeting()->id;
    return std::nullopt;
}

EnhancementPhase EnhancementProgressState::phase() const
{
    const auto id = shownMeeting();
    // Without a model or a meeting the phase is idle.
    return m_model && id ? m_model->enhancementCoordinator().enhancementProgress(*id) : EnhancementPhase::idle();
}

QString EnhancementProgressState::stepText() const
{
    // Each getter derives the whole view again from a freshly read phase.
    return DetailRules::enhancementView(phase()).stepText;
}

double EnhancementProgressState::barValue() const
{
    return DetailRules::enhancementView(phase()).barValue;
}

bool EnhancementProgressState::indeterminate() const
{
    return DetailRules::enhancementView(phase()).indeterminate;
}

QString EnhancementProgressState::errorMessage() const
{
    return DetailRules::enhancementView(phase()).errorMessage;
}

QVariantList EnhancementProgressState::steps() const
{
    QVariantList list;
    const EnhancementPhase current = phase();
    for (const Step& step : kSteps) {
        // All steps are judged against the same phase snapshot, so one list never mixes two
        // progress values.
        const bool done = DetailRules::isStepDone(current, step.threshold);
        list.append(QVariantMap{{QStringLiteral("title"), QCoreApplication::translate("EnhancementProgressView", step.title)},
                                {QStringLiteral("done"), done}});
    }
    return list;
}

void EnhancementProgressState::cancel()
{
    // Without a model or a shown meeting, cancel does nothing.
    if (const auto id = shownMeeting(); m_model && id)
        m_model->enhancementCoordinator().cancel(*id);
}
