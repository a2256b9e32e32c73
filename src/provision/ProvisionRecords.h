#pragma once

#include "provision/ProvisionJournal.h"
#include "provision/SqlConnection.h"

#include <QHash>
#include <QSet>
#include <QString>

// The record of every provisioned unit, kept so a factory can trace any
// unit later: SQLite in a file (nothing to set up) or a shared PostgreSQL
// store (postgresql://USER:PASSWORD@HOST:PORT/DATABASE), so that several
// stations write into one. The schema is made on first use and carries its
// version.
class ProvisionRecords
{
public:
    // 2: each unit carries the station's key for it, unique, so that a
    // record delivered again (after a store went away mid-delivery) is
    // stored once. 3: serial numbers are claimed, each by one IMEI, before
    // a unit is written (table claims). Older stores are brought up to it.
    static constexpr int SchemaVersion = 3;

    ProvisionRecords();
    ~ProvisionRecords();
    ProvisionRecords(const ProvisionRecords &) = delete;
    ProvisionRecords &operator=(const ProvisionRecords &) = delete;

    // Opens the store, makes or checks its schema and proves it can be
    // written; false with the reason (the run must not start then).
    // ReadOnly only reads: it neither makes a missing store nor writes.
    // WriteExisting: as ReadWrite, but an SQLite store must be there
    // already (a station reconnecting never makes a new, empty one).
    enum class Access { ReadWrite, ReadOnly, WriteExisting };
    bool open(const QString &fileOrUrl, QString *error, Access access = Access::ReadWrite);
    // Stores the journal's units (all or none, in one commit), each under
    // its key; a key already stored is not stored again.
    bool add(const QVector<ProvisionJournal::Entry> &units, QString *error);

    struct Filter
    {
        QString imei;
        QDateTime since; // invalid: all
    };
    // Claims the units' serial numbers, all in one transaction: a serial
    // number is granted to one IMEI only, whatever station asks, and an
    // IMEI that holds one already keeps it (when the claim allows) or is
    // refused. False with the reason when the store could not answer.
    bool claim(const QVector<UnitClaim> &claims, const QString &station, QVector<ClaimAnswer> *answers, QString *error);
    // How long a store another station holds is waited for from now on
    // (SQLite; a PostgreSQL server queues its own).
    bool waitForLocks(int ms, QString *error);
    // Which of `keys` the store holds.
    QSet<QString> heldKeys(const QStringList &keys, QString *error);
    // The serial numbers given out to units: serial -> IMEI.
    QHash<QString, QString> serialOwners(QString *error);
    // One line per stored unit, oldest first.
    QStringList list(const Filter &filter, QString *error);

    // A store given as a URL, not a file.
    static bool isUrl(const QString &fileOrUrl);
    // The store as it may be shown: a URL without its password.
    static QString shownName(const QString &fileOrUrl);
    // One name for one store, however it was written: a file's absolute
    // path, a URL without its password, with its scheme and port spelt out.
    static QString storeKey(const QString &fileOrUrl);

private:
    bool exec(const QString &sql, QString *error);
    bool makeSchema(QString *error);
    bool makeSchemaUnderLock(QString *error);
    // One try of claim(), the claims taken in `order`; the server's code
    // of the error that ended it, if any.
    bool claimInOrder(const QVector<UnitClaim> &claims, const QVector<qsizetype> &order, const QString &station,
                      QVector<ClaimAnswer> *answers, QString *error, QString *errorCode);
    // The advisory lock PostgreSQL stations take while making the schema.
    static constexpr qint64 SchemaLock = 0x4454550001;
    // How long an SQLite store held by another connection is waited for:
    // while a run goes (the journal rides out a longer hold), and while
    // the store is opened (stations starting together take turns).
    static constexpr int BusyWaitMs = 250;
    static constexpr int OpeningWaitMs = 5000;

    SqlConnection m_connection;
    bool m_postgres = false;
    bool m_empty = false; // opened for listing, and no table at all yet
    QString m_path;       // an SQLite store's file, and which file it was
    QByteArray m_file;    //   when opened (SqlConnection::fileIdentity)
};
