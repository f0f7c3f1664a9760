/*
 * Backs the assistant panel. PreferenceListModel holds the rules a QML list shows, and
 * AgentBrainWrapper fills it from the store and carries out accept and dismiss. A load resets the
 * whole list. An accept or dismiss goes to the AgentBrain first and then removes only that row, so
 * the list follows the user's choices without another fetch. The QML entry points take the rule's
 * identifier as text and look it up among the listed rules.
 */
#include "AgentBrainWrapper.h"

#include "platform/foundation/Logging.h"
#include "platform/foundation/UserFacingError.h"
#include "platform/foundation/Uuid.h"
#include "storage/DatabaseManager.h"

#include <algorithm>

int PreferenceListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rules.size());
}

QVariant PreferenceListModel::data(const QModelIndex& index, int role) const
{
    // Indexes of other models, of children, or out of range are turned away before m_rules is
    // indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Preference& p = m_rules[size_t(index.row())];
    switch (role) {
    case PreferenceIdRole:
        // Given to QML as text, the form the string overloads of confirmSuggestion and
        // dismissSuggestion take back.
        return Uuid::toText(p.id);
    case DescriptionRole:
        return p.description;
    case TriggerPatternRole:
        return p.triggerPattern;
    default:
        return {};
    }
}

QHash<int, QByteArray> PreferenceListModel::roleNames() const
{
    return {{PreferenceIdRole, "preferenceId"}, {DescriptionRole, "ruleDescription"}, {TriggerPatternRole, "triggerPattern"}};
}

void PreferenceListModel::reset(std::vector<Preference> rules)
{
    // The count is taken before the reset so countChanged fires only when the size changes. A
    // reload with as many rules as before emits none; the reset alone tells views.
    const int before = count();
    beginResetModel();
    m_rules = std::move(rules);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

bool PreferenceListModel::removeFirst(const QUuid& id)
{
    // Only the first match goes: a rule listed twice under one identifier keeps its second row.
    auto it = std::find_if(m_rules.begin(), m_rules.end(), [&](const Preference& p) { return p.id == id; });
    if (it == m_rules.end())
        return false;
    const int row = int(it - m_rules.begin());
    beginRemoveRows({}, row, row);
    m_rules.erase(it);
    endRemoveRows();
    emit countChanged();
    return true;
}

AgentBrainWrapper::AgentBrainWrapper(QObject* parent) : AgentBrainWrapper(DatabaseManager::shared(), parent) {}

AgentBrainWrapper::AgentBrainWrapper(DatabaseManager& database, QObject* parent)
    : QObject(parent), m_database(&database), m_agentBrain(database), m_suggestions(this)
{
}

void AgentBrainWrapper::loadPreferences()
{
    try {
        m_suggestions.reset(m_database->fetchPreferences());
    } catch (const std::exception& error) {
        // A store error that carries a user-facing description is logged with it; any other error
        // is logged with what().
        const auto* userFacing = dynamic_cast<const UserFacingError*>(&error);
        const QString text = userFacing ? userFacing->description() : QString::fromUtf8(error.what());
        qCCritical(lcAgentBrainWrapper, "Failed to load preferences: %s", qUtf8Printable(text));
    }
}

void AgentBrainWrapper::confirmSuggestion(const Preference& preference)
{
    const QUuid id = preference.id;
    m_agentBrain.confirmSuggestion(preference);
    m_suggestions.removeFirst(id);
}

void AgentBrainWrapper::dismissSuggestion(const Preference& preference)
{
    const QUuid id = preference.id;
    m_agentBrain.dismissSuggestion(preference);
    m_suggestions.removeFirst(id);
}

const Preference* AgentBrainWrapper::find(const QString& id) const
{
    // Text that is not a UUID finds nothing, so the button does nothing.
    const auto uuid = Uuid::parse(QStringView(id));
    if (!uuid)
        return nullptr;
    for (const Preference& p : m_suggestions.rules())
        if (p.id == *uuid)
            return &p;
    return nullptr;
}

void AgentBrainWrapper::confirmSuggestion(const QString& id)
{
    if (const Preference* p = find(id)) {
        // Copied because removeFirst erases the element p points into; the overload must not be
        // handed a reference into m_rules.
        const Preference copy = *p;
        confirmSuggestion(copy);
    }
}

void AgentBrainWrapper::dismissSuggestion(const QString& id)
{
    if (const Preference* p = find(id)) {
        // Copied for the same reason as in confirmSuggestion: the removal erases the listed rule.
        const Preference copy = *p;
        dismissSuggestion(copy);
    }
}
