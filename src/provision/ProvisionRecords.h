#pragma once

#include "provision/Provisioning.h"

#include <QString>

// The record of every provisioned unit, kept so a factory can trace any
// unit later: SQLite in a file (nothing to set up) or a shared PostgreSQL
// store (postgresql://USER:PASSWORD@HOST:PORT/DATABASE), so that several
// stations write into one. The schema is made on first use and carries its
// version.
class ProvisionRecords
{
public:
    static constexpr int SchemaVersion = 1;

    ProvisionRecords();
    ~ProvisionRecords();
    ProvisionRecords(const ProvisionRecords &) = delete;
    ProvisionRecords &operator=(const ProvisionRecords &) = delete;

    // Opens the store, makes or checks its schema and proves it can be
    // written; false with the reason (the run must not start then).
    bool open(const QString &fileOrUrl, QString *error);
    bool add(const ProvisionOutcome &outcome, const QString &station, QString *error);

    struct Filter
    {
        QString imei;
        QDateTime since; // invalid: all
    };
    // One line per stored unit, oldest first.
    QStringList list(const Filter &filter, QString *error);

    // A store given as a URL, not a file.
    static bool isUrl(const QString &fileOrUrl);

private:
    bool exec(const QString &sql, QString *error);

    QString m_connection;
    bool m_postgres = false;
};
