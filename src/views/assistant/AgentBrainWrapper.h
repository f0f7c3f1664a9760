#pragma once

#include "assistant/AgentBrain.h"
#include "assistant/Preference.h"

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <vector>

class DatabaseManager;

// The rules the assistant panel lists, in store order: a load replaces them (a reset), an
// accept or a dismiss removes one row.
class PreferenceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the assistant panel model's suggestions")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { PreferenceIdRole = Qt::UserRole + 1, DescriptionRole, TriggerPatternRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rules.size()); }

    const std::vector<Preference>& rules() const { return m_rules; }
    void reset(std::vector<Preference> rules);
    // Removes the first rule with this identifier; false when there is none.
    bool removeFirst(const QUuid& id);

signals:
    void countChanged();

private:
    std::vector<Preference> m_rules;
};

// The assistant panel's model: every stored rule, loaded each time the panel comes on screen,
// and the user's accept and dismiss, carried out by an AgentBrain of its own. Store failures
// are logged, never shown. Main thread.
class AgentBrainWrapper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PreferenceListModel* suggestions READ suggestions CONSTANT)
    Q_PROPERTY(bool isLearning READ isLearning CONSTANT)

public:
    // On the process-wide store.
    explicit AgentBrainWrapper(QObject* parent = nullptr);
    explicit AgentBrainWrapper(DatabaseManager& database, QObject* parent = nullptr);

    PreferenceListModel* suggestions() { return &m_suggestions; }
    bool isLearning() const { return false; }
    AgentBrain& agentBrain() { return m_agentBrain; }

    // Every stored rule, unfiltered; on failure the list stays as it was.
    Q_INVOKABLE void loadPreferences();
    void confirmSuggestion(const Preference& preference);
    void dismissSuggestion(const Preference& preference);
    // The cards' buttons, by the rule's identifier text.
    Q_INVOKABLE void confirmSuggestion(const QString& id);
    Q_INVOKABLE void dismissSuggestion(const QString& id);

private:
    const Preference* find(const QString& id) const;

    DatabaseManager* m_database;
    AgentBrain m_agentBrain;
    PreferenceListModel m_suggestions;
};
