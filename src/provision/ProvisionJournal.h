#pragma once

#include "provision/Provisioning.h"
#include "provision/SqlConnection.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The station's own record of every unit outcome, in an SQLite file on the
// station itself, written and synced before the outcome goes to the record
// store. A store that is away, locked or full loses nothing: the journal
// keeps each outcome, under a key of its own, until the store has it.
class ProvisionJournal
{
public:
    struct Entry
    {
        QString key;
        QString station;
        ProvisionOutcome outcome;
    };

    ProvisionJournal();
    ~ProvisionJournal();
    ProvisionJournal(const ProvisionJournal &) = delete;
    ProvisionJournal &operator=(const ProvisionJournal &) = delete;

    // Opens (or makes) the journal for the outcomes bound for `store`;
    // false with the reason. Each thread opens its own.
    bool open(const QString &path, const QString &store, QString *error);
    // Adds the outcomes (all or none, in one sync) and returns their keys
    // in order; empty with the reason when the journal could not be written.
    QStringList append(const QVector<ProvisionOutcome> &outcomes, const QString &station, QString *error);
    // The file opened is still the one at its path (not deleted, moved or
    // replaced): what is written goes where the next run looks.
    bool isInPlace() const;
    // The outcomes the store has not confirmed yet, oldest first (none
    // while the journal is not open).
    QVector<Entry> undelivered(QString *error) const;
    bool markDelivered(const QStringList &keys, QString *error);

    // Where the station keeps it unless told otherwise.
    static QString defaultPath();

private:
    SqlConnection m_connection;
    QString m_store;
    QString m_path;
    QByteArray m_file; // the file opened (SqlConnection::fileIdentity)
};
