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
        int revision = 0; // the journal's count of changes to it, when read
    };

    ProvisionJournal();
    ~ProvisionJournal();
    ProvisionJournal(const ProvisionJournal &) = delete;
    ProvisionJournal &operator=(const ProvisionJournal &) = delete;

    // Opens (or makes) the journal for the outcomes bound for `store`, for
    // the run `run` (the units it puts under way carry it); false with the
    // reason. Each thread opens its own.
    bool open(const QString &path, const QString &store, QString *error, const QString &run = {});
    // Adds the outcomes (all or none, in one sync) and returns their keys
    // in order; empty with the reason when the journal could not be written.
    // An outcome with a key ends the unit journalled under it; one under
    // way never replaces an outcome already there.
    QStringList append(const QVector<ProvisionOutcome> &outcomes, const QString &station, QString *error);
    // Units left under way by runs that have ended (crashed, killed) for
    // this store: each marked interrupted (to be delivered again) and
    // returned. The run's lock file tells an ended run from one that goes
    // on beside this one.
    QVector<Entry> interruptLeftovers(QString *error);
    // The file where `run` holds its lock while it runs.
    static QString runLockPath(const QString &journal, const QString &run);
    // The file opened is still the one at its path (not deleted, moved or
    // replaced): what is written goes where the next run looks.
    bool isInPlace() const;
    // The outcomes the store has not confirmed yet, oldest first (none
    // while the journal is not open).
    QVector<Entry> undelivered(QString *error) const;
    // The store holds these entries as read: marked delivered unless they
    // have changed since (a unit under way that has ended).
    bool markDelivered(const QVector<Entry> &entries, QString *error);
    // Delivered entries delivered again: the store lacks them.
    bool markUndelivered(const QStringList &keys, QString *error);
    // The keys of the entries delivered to this store.
    QStringList deliveredKeys(QString *error) const;

    // Where the station keeps it unless told otherwise.
    static QString defaultPath();

private:
    // The entries for this store that match `where` (its ? filled from `values`), oldest first.
    QVector<Entry> entries(const QString &where, const QVariantList &values, QString *error) const;

    SqlConnection m_connection;
    QString m_store;
    QString m_path;
    QString m_run;
    QByteArray m_file; // the file opened (SqlConnection::fileIdentity)
};
