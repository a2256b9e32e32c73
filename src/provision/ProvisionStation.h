#pragma once

#include "provision/Provisioning.h"
#include "provision/UnitRegistry.h"

#include <QObject>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// Provisions many devices at once: each in a thread and a session of its
// own, so a device never waits for another, and a device that fails does
// not slow the others. Outcomes arrive in the thread that made the station.
class ProvisionStation : public QObject
{
    Q_OBJECT
public:
    explicit ProvisionStation(const ProvisionPlan &plan, QObject *parent = nullptr);
    ~ProvisionStation() override;

    // The plan of the units started from now on.
    void setPlan(const ProvisionPlan &plan) { m_plan = plan; }
    // Starts one device (a device path, or "tcp:HOST:PORT").
    void start(const QString &target);
    // Starts the devices of a run over given ports: none is written before
    // all told their IMEI (or `identityWaitMs` passed), so that two units
    // with one IMEI are both refused.
    void startAll(const QStringList &targets, int identityWaitMs = 3000);
    int running() const { return m_running; }
    bool isIdle() const { return m_running == 0 && m_checking == 0 && !m_watch.isActive(); }

    // Station mode: looks at `patterns` (device paths; the last part may
    // hold * and ?) every `intervalMs` and provisions each port that
    // appears, again when it vanished and came back, and when a port that
    // stayed answers with another IMEI (a unit swapped behind a fixed
    // adapter; asked every `recheckMs`). An IMEI provisioned in this run is
    // not provisioned again unless `again`.
    void watch(const QStringList &patterns, bool again, int intervalMs = 500, int recheckMs = 2000);
    // No new ports are taken; idle() follows once the running ones end.
    void stopWatching();
    // As stopWatching(), and the units under way are cut off at once.
    void interruptUnits()
    {
        m_units->interrupt();
        stopWatching();
    }
    // Serial numbers the record store has given out (serial -> IMEI): none
    // goes to another unit. Before the first start().
    void knowSerials(const QHash<QString, QString> &owners);
    // Who journals each unit as under way and grants its serial number
    // before its first write. Before the first start().
    void setClaimer(Claimer claimer) { m_units->setClaimer(std::move(claimer)); }
    // While paused, a watching station takes no new unit: ports that come
    // meanwhile are taken once it goes on.
    void setPaused(bool paused) { m_paused = paused; }
    bool isPaused() const { return m_paused; }
    // The paths `patterns` match now, sorted and absolute ("ttyUSB*" is
    // looked for in /dev). A bare name ("ttyUSB0") stays as it is when /dev
    // holds it; a port that does not exist matches nothing.
    static QStringList expand(const QStringList &patterns);

signals:
    // A unit was taken on `port`; each step of it as it begins.
    void started(const QString &port);
    void progress(const QString &port, const QString &step, const QString &imei);
    // Units that ended, in the order they ended: those that end close
    // together come in one call (so that one sync of the journal keeps them).
    void finished(const QVector<ProvisionOutcome> &outcomes);
    // No device is running any more (not emitted while watching).
    void idle();
    // A watched port went away (its unit was unplugged).
    void portGone(const QString &port);

private:
    // Outcomes the device threads hand over to the station's thread.
    struct Ended
    {
        std::mutex mutex;
        QVector<std::pair<QString, ProvisionOutcome>> outcomes; // target, outcome
    };
    void takeEnded(Ended &ended);
    // Runs `work` in a thread of its own for `port` (one at a time a port);
    // joinThread() once the thread has handed over its result.
    void runInThread(const QString &port, std::function<void()> work);
    void joinThread(const QString &port);
    void look();
    void recheck(const QString &port);
    // idle() once nothing runs and no new work can come.
    void emitIdleWhenDone();

    ProvisionPlan m_plan;
    int m_running = 0;
    int m_checking = 0; // identity checks of ports that stayed
    QTimer m_watch;
    QStringList m_patterns;
    QSet<QString> m_present; // ports seen and taken care of while present
    QSet<QString> m_busy;    // ports a thread works on now
    std::map<QString, std::thread> m_threads; // by port: running, or ended and not yet joined
    QHash<QString, QString> m_unitOn;       // port -> the IMEI last found there
    QHash<QString, qint64> m_lastLook;      // port -> when it was last asked (ms)
    int m_recheckMs = 2000;
    bool m_paused = false;
    // The units of this run, shared with the device threads.
    std::shared_ptr<UnitRegistry> m_units;
    std::shared_ptr<Ended> m_ended = std::make_shared<Ended>();
    // The units of one startAll() begin together, once all their threads
    // are there: started one by one, each unit's work took the processor
    // from the loop starting the next, and the last of 64 began some 25 ms
    // after the first.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        void pass();
        void openUp();
    };
    std::shared_ptr<Gate> m_gate; // while startAll() starts its threads
    QElapsedTimer m_clock;
};
