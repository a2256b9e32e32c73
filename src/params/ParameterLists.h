#pragma once

#include "params/ParameterTable.h"
#include "protocol/RunState.h"

#include <QHash>
#include <QObject>
#include <QStringList>

// The two parameter lists and the rows edited and not yet written
// (PendingChanges), each number once, letter case ignored.
class ParameterLists : public QObject
{
    Q_OBJECT
public:
    explicit ParameterLists(QObject *parent = nullptr);

    ParameterTable main;
    ParameterTable interface{QStringLiteral("参数相关说明")};

    // The list the device serves now: the interface list while it serves
    // channel 0 (which wins when both hold), the main list while it serves
    // the main channel; none otherwise.
    ParameterTable *active(const RunState &state);

    const QStringList &pending() const { return m_pending; }
    bool hasPending() const { return !m_pending.isEmpty(); }
    // The pending numbers that are rows of `table`.
    QStringList pendingIn(const ParameterTable &table) const;
    bool isPending(const QString &number) const;
    // Marks a row edited (pending) now. Every call counts as an edit, so an
    // operation can tell which rows changed while it waited for the device.
    void addPending(const QString &number);
    void removePending(const QString &number);
    // Marks a row pending again without counting an edit: its write did
    // not reach the device.
    void keepPending(const QString &number);
    void clearPending();
    quint64 editCount() const { return m_editCount; }
    bool editedSince(const QString &number, quint64 count) const
    {
        return m_lastEdit.value(number.toUpper()) > count;
    }

signals:
    void pendingChanged();

private:
    QStringList m_pending;
    quint64 m_editCount = 0;
    QHash<QString, quint64> m_lastEdit;
};
