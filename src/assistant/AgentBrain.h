#pragma once

#include "assistant/Preference.h"
#include "model/Meeting.h"

#include <QObject>
#include <QCoro/QCoroTask>

#include <vector>

class DatabaseManager;

// The assistant's learning object: raises the counters of the stored rules whose pattern
// occurs in a finished meeting's title, and records the user's confirmations and dismissals.
// Store failures are logged, never passed on. Main thread only.
class AgentBrain : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLearning READ isLearning NOTIFY isLearningChanged)

public:
    // On the process-wide store.
    explicit AgentBrain(QObject* parent = nullptr);
    explicit AgentBrain(DatabaseManager& database, QObject* parent = nullptr);

    const std::vector<Preference>& suggestions() const { return m_suggestions; }
    bool isLearning() const { return m_isLearning; }

    // The rules that matched, each as saved; runs to its end without suspending.
    QCoro::Task<std::vector<Preference>> evaluateMeeting(Meeting meeting);
    void confirmSuggestion(const Preference& preference);
    void dismissSuggestion(const Preference& preference);

    // Case-insensitive containment with canonically equivalent spellings matching; an empty
    // pattern matches nothing and spaces in the pattern count.
    static bool titleMatches(const QString& title, const QString& pattern);

signals:
    void suggestionsChanged();
    void isLearningChanged(bool isLearning);

private:
    std::vector<Preference> evaluate(const Meeting& meeting);
    void setIsLearning(bool value);
    void removeSuggestion(const QUuid& id);

    std::vector<Preference> m_suggestions;
    bool m_isLearning = false;
    DatabaseManager* m_database;
};
