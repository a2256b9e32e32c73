#pragma once

#include "provision/ProvisionStation.h"
#include "provision/RecordDelivery.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

// What a provisioning run is given: the plan, the ports, the report and the
// record store. From dtuctl's options, or from a station file that a
// supervisor prepares once for a line.
struct StationSettings
{
    // A station file names its files and settings: a few kilobytes.
    static constexpr qint64 MaxStationFileBytes = 1024 * 1024;

    ProvisionPlan plan;
    QString serialsPath;   // the serial number table, if any
    QString stationFile;   // the station file these came from, if any
    QStringList ports;     // device paths; the last part may hold * and ?
    QStringList tcpTargets; // "tcp:HOST:PORT"
    bool watch = false;    // wait for ports to come, until stopped
    bool again = false;    // while watching: a unit that passed is taken again
    QString reportPath;    // empty: none
    RecordDelivery::Settings store;
    bool stopWhileStoreAway = false; // else units go on, journalled

    // A station file: JSON with "config" (the parameter file), and
    // optionally "script", "set" (["NUMBER=TEXT", ...]), "serials",
    // "accessCode", "ports" (patterns), "report", "record", "journal",
    // "station", "storeAway" ("journal" or "stop"), "again", "identityWait"
    // (milliseconds). Relative
    // paths are the station file's folder's. The station always watches.
    // False with the file and the reason.
    bool load(const QString &path, QString *error);
};

// A provisioning run: everything checked before the first byte, the
// devices provisioned (at once, or as their ports come), each outcome
// recorded (journal, then store) and reported. dtuctl and the station
// window show what it says.
class StationRun : public QObject
{
    Q_OBJECT
public:
    explicit StationRun(const StationSettings &settings, QObject *parent = nullptr);

    // The script, the parameter file, the edits, the serial number table,
    // the ports of a run that does not watch, the record store and the
    // report. False with the reason; nothing has been sent then.
    bool prepare(QString *error) { return check(error) && open(error); }
    // prepare() in two halves: check() reads the files and reaches the
    // record store, and may run on another thread (a window must not wait
    // on a store that does not answer); open() then starts the journal and
    // the delivery on the run's own thread.
    bool check(QString *error);
    bool open(QString *error);
    // Starts the devices, or the watching.
    void start();
    // Takes no new port; idle() follows once the running units ended:
    // they finish, or (`cutOff`) end at once, recorded as interrupted.
    void stop(bool cutOff = false);
    bool isStopping() const { return m_stopping; }
    // No unit runs and no new one can come.
    bool isIdle() const { return m_devices.isIdle(); }
    // Waits up to `ms` for the store to have every outcome and returns
    // those it still lacks (kept in the journal for the next run).
    QVector<ProvisionJournal::Entry> finish(int ms);

    int passedCount() const { return m_passed; }
    int failedCount() const { return m_failed; }
    // Every unit passed (or was skipped), and every outcome was kept.
    bool allPassed() const { return m_allPassed; }
    // The outcomes neither the journal nor the store could keep.
    QVector<ProvisionOutcome> unrecorded() const;
    const StationSettings &settings() const { return m_settings; }
    RecordDelivery &records() { return m_records; }

signals:
    void unitStarted(const QString &port);
    void unitStep(const QString &port, const QString &step, const QString &imei);
    // `recorded`: the journal (or the store) keeps the outcome.
    void unitFinished(const ProvisionOutcome &outcome, bool recorded);
    // Something the station's user must know: the store away or back, a
    // report that cannot be written.
    void notice(const QString &text);
    // New units are taken again, or not any more (and why).
    void takingUnits(bool taking, const QString &why);
    void idle();
    // A watched port went away: its unit was unplugged.
    void portGone(const QString &port);

protected:
    // Each unit's steps are passed on from the device threads only once
    // someone listens: unheard, each step woke the station's thread.
    void connectNotify(const QMetaMethod &signal) override;

private:
    // Why the run would write one of its files over another it reads or
    // writes (the report over the serial table, the journal over the
    // record store); empty when none.
    QString fileWrittenOverAnother() const;
    void take(const QVector<ProvisionOutcome> &outcomes);
    // The journal could not keep `outcomes`: they go to the store from
    // memory, and no unit is taken until the journal keeps them.
    void journalFailed(const QVector<ProvisionOutcome> &outcomes, const QString &why);
    void retryJournal();

    StationSettings m_settings;
    ProvisionStation m_devices;
    RecordDelivery m_records;
    QStringList m_targets;
    QHash<QString, QString> m_serialOwners; // from the store, serial -> IMEI
    QVector<ProvisionOutcome> m_outcomes;
    QVector<ProvisionOutcome> m_unjournalled; // the journal refused them
    QSet<QString> m_storedDirectly;           // keys of those the store took anyway
    QTimer m_journalRetry;
    int m_passed = 0;
    int m_failed = 0;
    bool m_allPassed = true;
    bool m_journalBroken = false;
    bool m_stopping = false;
};
