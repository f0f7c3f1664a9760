#include "AgentBrain.h"

#include "platform/foundation/Logging.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <algorithm>

namespace {

QString describe(const std::exception& error)
{
    const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
    return userFacing ? userFacing->description() : QString::fromUtf8(error.what());
}

}  // namespace

AgentBrain::AgentBrain(QObject* parent) : AgentBrain(DatabaseManager::shared(), parent) {}

AgentBrain::AgentBrain(DatabaseManager& database, QObject* parent) : QObject(parent), m_database(&database) {}

void AgentBrain::setIsLearning(bool value)
{
    if (m_isLearning == value)
        return;
    m_isLearning = value;
    emit isLearningChanged(value);
}

bool AgentBrain::titleMatches(const QString& title, const QString& pattern)
{
    if (pattern.isEmpty())
        return false;
    // Canonically equivalent spellings (a precomposed é and e + combining accent) compare equal
    // in their composed form, case-folded; composing again after the fold keeps a folded letter
    // with its accent in one piece.
    auto comparable = [](const QString& text) {
        return text.normalized(QString::NormalizationForm_C).toCaseFolded().normalized(QString::NormalizationForm_C);
    };
    const QString t = comparable(title);
    const QString p = comparable(pattern);
    // A match that stops before a combining mark has matched only part of a letter ("e" of an
    // "e" with an accent that has no composed form): it does not count.
    auto endsInsideALetter = [&t](qsizetype end) {
        if (end >= t.size())
            return false;
        char32_t next = t.at(end).unicode();
        if (QChar::isHighSurrogate(next) && end + 1 < t.size() && t.at(end + 1).isLowSurrogate())
            next = QChar::surrogateToUcs4(t.at(end), t.at(end + 1));
        return QChar::isMark(next);
    };
    for (qsizetype from = t.indexOf(p, 0, Qt::CaseSensitive); from >= 0; from = t.indexOf(p, from + 1, Qt::CaseSensitive)) {
        if (!endsInsideALetter(from + p.size()))
            return true;
    }
    return false;
}

QCoro::Task<std::vector<Preference>> AgentBrain::evaluateMeeting(Meeting meeting)
{
    co_return evaluate(meeting);
}

std::vector<Preference> AgentBrain::evaluate(const Meeting& meeting)
{
    setIsLearning(true);
    if (!meeting.transcript) {
        setIsLearning(false);
        return {};
    }
    std::vector<Preference> rules;
    try {
        rules = m_database->fetchPreferences();
    } catch (const std::exception& error) {
        qCCritical(lcAgentBrain, "Failed to fetch preferences: %s", qUtf8Printable(describe(error)));
        setIsLearning(false);
        return {};
    }
    std::vector<Preference> matches;
    for (const Preference& rule : rules) {
        if (!titleMatches(meeting.title, rule.triggerPattern))
            continue;
        Preference raised = rule;
        raised.timesSuggested += 1;
        raised.lastTriggeredAt = Instant::now();
        // The store raises its own count, so a suggestion counted meanwhile by the assistant
        // panel's instance (or a confirmation it saved) is kept; the result is the row as saved.
        try {
            if (auto saved = m_database->recordPreferenceSuggested(raised.id, *raised.lastTriggeredAt))
                raised = std::move(*saved);
        } catch (const std::exception& error) {
            qCCritical(lcAgentBrain, "Failed to update preference %s: %s", qUtf8Printable(Uuid::toText(raised.id)),
                       qUtf8Printable(describe(error)));
        }
        matches.push_back(raised);
    }
    m_suggestions = matches;
    emit suggestionsChanged();
    setIsLearning(false);
    return matches;
}

void AgentBrain::removeSuggestion(const QUuid& id)
{
    auto it = std::find_if(m_suggestions.begin(), m_suggestions.end(), [&](const Preference& p) { return p.id == id; });
    if (it == m_suggestions.end())
        return;
    m_suggestions.erase(it);
    emit suggestionsChanged();
}

void AgentBrain::confirmSuggestion(const Preference& preference)
{
    // Counted in the store from the stored counters, not from this possibly older copy: the
    // other instance may have raised them since this copy was read.
    try {
        m_database->recordPreferenceConfirmed(preference.id);
    } catch (const std::exception& error) {
        qCCritical(lcAgentBrain, "Failed to confirm preference %s: %s", qUtf8Printable(Uuid::toText(preference.id)),
                   qUtf8Printable(describe(error)));
    }
    removeSuggestion(preference.id);
}

void AgentBrain::dismissSuggestion(const Preference& preference)
{
    try {
        m_database->recordPreferenceDismissed(preference.id);
    } catch (const std::exception& error) {
        qCCritical(lcAgentBrain, "Failed to dismiss preference %s: %s", qUtf8Printable(Uuid::toText(preference.id)),
                   qUtf8Printable(describe(error)));
    }
    removeSuggestion(preference.id);
}
