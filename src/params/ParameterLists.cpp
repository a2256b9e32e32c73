/*
 * Keeps both parameter tables and one ordered list of pending rows, each tagged with the table it
 * belongs to, so the same number can be pending in one table and not in the other. Each table is
 * given a callback into isPending and repaints its pending state whenever pendingChanged fires.
 * addPending also stamps a running edit counter under a per-table key, so editedSince can compare
 * a saved editCount against later edits.
 */
#include "params/ParameterLists.h"

ParameterLists::ParameterLists(QObject *parent) : QObject(parent)
{
    for (ParameterTable *table : {&main, &interface}) {
        // The lambda captures the table, so each table only ever asks about its own rows.
        table->setPendingCheck([this, table](const QString &number) { return isPending(*table, number); });
        connect(this, &ParameterLists::pendingChanged, table, &ParameterTable::refreshStates);
    }
}

ParameterTable *ParameterLists::active(const RunState &state)
{
    // The interface list is checked first, so it wins when the main channel is also the interface
    // channel.
    if (state.activeChannel == channels::Interface && state.interfaceListShown)
        return &interface;
    if (state.activeChannel == state.mainChannel)
        return &main;
    return nullptr;
}

QString ParameterLists::key(const ParameterTable &list, const QString &number) const
{
    // The prefix keeps "0064" of one list apart from "0064" of the other; upper case makes "00ab"
    // and "00AB" one key, as indexOf ignores case.
    return (&list == &interface ? QStringLiteral("I:") : QStringLiteral("M:")) + number.toUpper();
}

qsizetype ParameterLists::indexOf(const ParameterTable &list, const QString &number) const
{
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        if (m_pending[i].list == &list && m_pending[i].number.compare(number, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList ParameterLists::pending() const
{
    QStringList numbers;
    for (const PendingRow &row : m_pending)
        numbers << row.number;
    return numbers;
}

QStringList ParameterLists::pendingIn(const ParameterTable &list) const
{
    QStringList numbers;
    for (const PendingRow &row : m_pending)
        if (row.list == &list)
            numbers << row.number;
    return numbers;
}

bool ParameterLists::isPending(const ParameterTable &list, const QString &number) const
{
    return indexOf(list, number) >= 0;
}

void ParameterLists::addPending(const ParameterTable &list, const QString &number)
{
    // Pre-increment makes the first edit stamp 1, so a key never edited reads 0 and is never later
    // than any count.
    m_lastEdit.insert(key(list, number), ++m_editCount);
    keepPending(list, number);
}

void ParameterLists::keepPending(const ParameterTable &list, const QString &number)
{
    // A duplicate keeps its first position, and no signal fires.
    if (isPending(list, number))
        return;
    m_pending.append({&list, number});
    emit pendingChanged();
}

void ParameterLists::removePending(const ParameterTable &list, const QString &number)
{
    const qsizetype at = indexOf(list, number);
    if (at < 0)
        return;
    m_pending.removeAt(at);
    emit pendingChanged();
}

void ParameterLists::clearPending()
{
    if (m_pending.isEmpty())
        return;
    m_pending.clear();
    emit pendingChanged();
}
