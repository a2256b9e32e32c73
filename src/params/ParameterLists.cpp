#include "params/ParameterLists.h"

ParameterLists::ParameterLists(QObject *parent) : QObject(parent)
{
    for (ParameterTable *table : {&main, &interface}) {
        table->setPendingCheck([this](const QString &number) { return isPending(number); });
        connect(this, &ParameterLists::pendingChanged, table, &ParameterTable::refreshStates);
    }
}

ParameterTable *ParameterLists::active(const RunState &state)
{
    if (state.activeChannel == channels::Interface && state.interfaceListShown)
        return &interface;
    if (state.activeChannel == state.mainChannel)
        return &main;
    return nullptr;
}

QStringList ParameterLists::pendingIn(const ParameterTable &table) const
{
    QStringList numbers;
    for (const QString &number : m_pending)
        if (table.findRow(number) >= 0)
            numbers << number;
    return numbers;
}

bool ParameterLists::isPending(const QString &number) const
{
    return m_pending.contains(number, Qt::CaseInsensitive);
}

void ParameterLists::addPending(const QString &number)
{
    m_lastEdit.insert(number.toUpper(), ++m_editCount);
    if (isPending(number))
        return;
    m_pending << number;
    emit pendingChanged();
}

void ParameterLists::keepPending(const QString &number)
{
    if (isPending(number))
        return;
    m_pending << number;
    emit pendingChanged();
}

void ParameterLists::removePending(const QString &number)
{
    const qsizetype before = m_pending.size();
    m_pending.removeIf([&number](const QString &n) { return n.compare(number, Qt::CaseInsensitive) == 0; });
    if (m_pending.size() != before)
        emit pendingChanged();
}

void ParameterLists::clearPending()
{
    if (m_pending.isEmpty())
        return;
    m_pending.clear();
    emit pendingChanged();
}
