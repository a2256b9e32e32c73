#include "provision/ProvisionStation.h"

#include "link/Threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFileInfo>
#include <QMetaMethod>

ProvisionStation::ProvisionStation(const ProvisionPlan &plan, QObject *parent) : QObject(parent), m_plan(plan)
{
    // A run over given ports: an IMEI seen on two of them is refused on
    // both, however far apart they answer.
    UnitRegistry::Rules rules;
    rules.releaseOnFinish = false;
    rules.sharedSerial = plan.sharedSerial;
    m_units = std::make_shared<UnitRegistry>(rules);
    qRegisterMetaType<ProvisionOutcome>();
    connect(&m_watch, &QTimer::timeout, this, &ProvisionStation::look);
}

ProvisionStation::~ProvisionStation()
{
    // Threads still running end with the process; none touches the station
    // once it is gone (they report through a guarded queued call).
    for (auto &[port, thread] : m_threads)
        thread.detach();
}

void ProvisionStation::runInThread(const QString &port, std::function<void()> work)
{
    joinThread(port);
    m_threads.emplace(port, startQtThread(std::move(work)));
}

void ProvisionStation::joinThread(const QString &port)
{
    // The thread has handed over its result and only ends now.
    auto it = m_threads.find(port);
    if (it == m_threads.end())
        return;
    if (it->second.joinable())
        it->second.join();
    m_threads.erase(it);
}

void ProvisionStation::start(const QString &target)
{
    ++m_running;
    m_busy.insert(target);
    const ProvisionPlan plan = m_plan;
    QPointer<ProvisionStation> self(this);
    const std::shared_ptr<UnitRegistry> units = m_units;
    emit started(target);
    const std::shared_ptr<Ended> ended = m_ended;
    const std::shared_ptr<Gate> gate = m_gate;
    const bool stepsHeard = isSignalConnected(QMetaMethod::fromSignal(&ProvisionStation::progress));
    runInThread(target, [plan, target, units, self, ended, gate, stepsHeard] {
        if (gate)
            gate->pass();
        ProvisionProgress progress;
        if (stepsHeard)
            progress = [self, target](const QString &step, const QString &imei) {
                postQueued(qApp, [self, target, step, imei] {
                    if (self)
                        emit self->progress(target, step, imei);
                });
            };
        const ProvisionOutcome outcome = provisionDevice(plan, target, units.get(), progress);
        units->finished(outcome);
        // Units that end while the station's thread is busy are handed over
        // together: one call takes all of them.
        bool first;
        {
            std::lock_guard<std::mutex> lock(ended->mutex);
            first = ended->outcomes.isEmpty();
            ended->outcomes.append({target, outcome});
        }
        if (first)
            postQueued(qApp, [self, ended] {
                if (self)
                    self->takeEnded(*ended);
            });
    });
}

void ProvisionStation::takeEnded(Ended &ended)
{
    QVector<std::pair<QString, ProvisionOutcome>> taken;
    {
        std::lock_guard<std::mutex> lock(ended.mutex);
        taken.swap(ended.outcomes);
    }
    QVector<ProvisionOutcome> outcomes;
    for (const auto &[target, outcome] : std::as_const(taken)) {
        joinThread(target);
        --m_running;
        m_busy.remove(target);
        m_unitOn.insert(target, outcome.imei);
        m_lastLook.insert(target, m_clock.elapsed());
        outcomes << outcome;
    }
    emit finished(outcomes);
    emitIdleWhenDone();
}

void ProvisionStation::Gate::pass()
{
    std::unique_lock<std::mutex> lock(mutex);
    opened.wait(lock, [this] { return open; });
}

void ProvisionStation::Gate::openUp()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    opened.notify_all();
}

void ProvisionStation::startAll(const QStringList &targets, int identityWaitMs)
{
    m_units->expectUnits(int(targets.size()), identityWaitMs);
    m_gate = std::make_shared<Gate>();
    for (const QString &target : targets)
        start(target);
    m_gate->openUp();
    m_gate.reset();
}

QStringList ProvisionStation::expand(const QStringList &patterns)
{
    QStringList paths;
    for (const QString &pattern : patterns) {
        const QFileInfo info(pattern);
        // A relative path is the working folder's (a serial port's bare
        // name is one of /dev: the system's list names it so).
        const bool path = pattern.contains(QLatin1Char('/'));
        if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?'))) {
#ifdef Q_OS_UNIX
            const QFileInfo port = path ? info : QFileInfo(QStringLiteral("/dev/") + pattern);
            if (port.exists())
                paths << (path ? port.absoluteFilePath() : pattern);
#else
            if (!path || info.exists()) // COM names are not files
                paths << (path ? info.absoluteFilePath() : pattern);
#endif
            continue;
        }
        const QDir dir = path ? info.absoluteDir() : QDir(QStringLiteral("/dev"));
        // A link whose device has gone is listed but no port: as an exact
        // path, it is no longer there (and its unit may come back on it).
        for (const QString &name : dir.entryList({info.fileName()}, QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            if (QFileInfo::exists(dir.filePath(name)))
                paths << dir.filePath(name);
    }
    paths.removeDuplicates();
    paths.sort();
    // A device found under two names (a link and its target) is one port:
    // two units would otherwise write it at once.
    QSet<QString> devices;
    paths.removeIf([&devices](const QString &path) {
        const QString device = QFileInfo(path.contains(QLatin1Char('/')) ? path : QStringLiteral("/dev/") + path)
                                   .canonicalFilePath();
        if (device.isEmpty() || !devices.contains(device)) {
            devices.insert(device);
            return false;
        }
        return true;
    });
    return paths;
}

void ProvisionStation::watch(const QStringList &patterns, bool again, int intervalMs, int recheckMs)
{
    m_patterns = patterns;
    // Only one unit per IMEI while watching (unless asked), and an IMEI
    // may come back on another port once its unit is done.
    UnitRegistry::Rules rules;
    rules.onePerImei = !again;
    rules.releaseOnFinish = true;
    rules.sharedSerial = m_plan.sharedSerial;
    m_units->setRules(rules);
    m_recheckMs = recheckMs;
    m_clock.start();
    m_watch.start(intervalMs);
    look();
}

void ProvisionStation::knowSerials(const QHash<QString, QString> &owners)
{
    m_units->knowSerials(owners);
}

void ProvisionStation::stopWatching()
{
    m_watch.stop();
    emitIdleWhenDone();
}

void ProvisionStation::emitIdleWhenDone()
{
    if (m_running == 0 && m_checking == 0 && !m_watch.isActive())
        emit idle();
}

void ProvisionStation::look()
{
    const QStringList now = expand(m_patterns);
    // A port that went away may come back with another unit.
    for (auto it = m_present.begin(); it != m_present.end();) {
        if (now.contains(*it)) {
            ++it;
            continue;
        }
        m_unitOn.remove(*it);
        const QString gone = *it;
        it = m_present.erase(it);
        emit portGone(gone);
    }
    for (const QString &port : now) {
        if (m_paused)
            break;
        if (!m_present.contains(port)) {
            m_present.insert(port);
            // A port that blinked while its unit is being provisioned is
            // left to that unit's thread; the check that follows it finds
            // another unit, if one came.
            if (!m_busy.contains(port))
                start(port);
        } else if (!m_busy.contains(port) && m_clock.elapsed() - m_lastLook.value(port) >= m_recheckMs) {
            recheck(port);
        }
    }
}

void ProvisionStation::recheck(const QString &port)
{
    ++m_checking;
    m_busy.insert(port);
    m_lastLook.insert(port, m_clock.elapsed());
    const ProvisionPlan plan = m_plan;
    QPointer<ProvisionStation> self(this);
    runInThread(port, [plan, port, self] {
        const QString imei = identifyDevice(plan, port);
        postQueued(qApp, [self, port, imei] {
            if (!self)
                return;
            self->joinThread(port);
            --self->m_checking;
            self->m_busy.remove(port);
            self->m_lastLook.insert(port, self->m_clock.elapsed());
            // Another unit answers on the port: provision it.
            if (self->m_watch.isActive() && !self->m_paused && !imei.isEmpty()
                && imei != self->m_unitOn.value(port) && self->m_present.contains(port))
                self->start(port);
            self->emitIdleWhenDone();
        });
    });
}
