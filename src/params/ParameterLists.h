#pragma once

#include "params/ParameterTable.h"
#include "protocol/RunState.h"

#include <QHash>
#include <QObject>
#include <QStringList>

// The two parameter lists and the rows edited and not yet written
// (PendingChanges), each number once per list, letter case ignored.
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

    // Every pending number, of either list, in the order edited.
    QStringList pending() const;
    bool hasPending() const { return !m_pending.isEmpty(); }
    // The pending numbers that are rows of `list`.
    QStringList pendingIn(const ParameterTable &list) const;
    bool isPending(const ParameterTable &list, const QString &number) const;
    // Marks a row of `list` edited (pending) now. Every call counts as an
    // edit, so an operation can tell which rows changed while it waited for
    // the device.
    void addPending(const ParameterTable &list, const QString &number);
    void removePending(const ParameterTable &list, const QString &number);
    // Marks a row pending again without counting an edit: its write did
    // not reach the device.
    void keepPending(const ParameterTable &list, const QString &number);
    void clearPending();
    quint64 editCount() const { return m_editCount; }
    bool editedSince(const ParameterTable &list, const QString &number, quint64 count) const
    {
        return m_lastEdit.value(key(list, number)) > count;
    }

signals:
    void pendingChanged();

private:
    // A pending edit belongs to its list: the two lists may share numbers,
    // and an edit of one is never written to the other.
    struct PendingRow
    {
        const ParameterTable *list;
        QString number;
    };
    QString key(const ParameterTable &list, const QString &number) const;
    qsizetype indexOf(const ParameterTable &list, const QString &number) const;

    QList<PendingRow> m_pending;
    quint64 m_editCount = 0;
    QHash<QString, quint64> m_lastEdit; // by key()
};
