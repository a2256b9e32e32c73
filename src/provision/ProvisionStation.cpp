#include "provision/ProvisionStation.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFileInfo>
#include <QThread>

ProvisionStation::ProvisionStation(const ProvisionPlan &plan, QObject *parent) : QObject(parent), m_plan(plan)
{
    qRegisterMetaType<ProvisionOutcome>();
    connect(&m_watch, &QTimer::timeout, this, &ProvisionStation::look);
}

ProvisionStation::~ProvisionStation()
{
    // Threads still running end with the process; none touches the station
    // once it is gone (they report through a guarded queued call).
}

void ProvisionStation::start(const QString &target)
{
    ++m_running;
    const ProvisionPlan plan = m_plan;
    const bool watching = m_watch.isActive();
    QPointer<ProvisionStation> self(this);
    // Only one unit per IMEI while watching (unless asked), decided as the
    // device is identified, before anything is written.
    const std::shared_ptr<SeenImeis> seen = watching && !m_again ? m_seen : nullptr;
    auto firstTime = [seen](const QString &imei) {
        if (!seen)
            return true;
        QMutexLocker lock(&seen->lock);
        if (seen->imeis.contains(imei))
            return false;
        seen->imeis.insert(imei);
        return true;
    };
    QThread *thread = QThread::create([plan, target, firstTime, self] {
        const ProvisionOutcome outcome = provisionDevice(plan, target, firstTime);
        QMetaObject::invokeMethod(
            qApp, [self, outcome] {
                if (!self)
                    return;
                --self->m_running;
                emit self->finished(outcome);
                if (self->m_running == 0 && !self->m_watch.isActive())
                    emit self->idle();
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

QStringList ProvisionStation::expand(const QStringList &patterns)
{
    QStringList paths;
    for (const QString &pattern : patterns) {
        const QFileInfo info(pattern);
        if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?'))) {
            if (info.exists())
                paths << pattern;
            continue;
        }
        const QDir dir = info.dir();
        for (const QString &name : dir.entryList({info.fileName()}, QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            paths << dir.filePath(name);
    }
    paths.removeDuplicates();
    paths.sort();
    return paths;
}

void ProvisionStation::watch(const QStringList &patterns, bool again, int intervalMs)
{
    m_patterns = patterns;
    m_again = again;
    m_watch.start(intervalMs);
    look();
}

void ProvisionStation::stopWatching()
{
    m_watch.stop();
    if (m_running == 0)
        emit idle();
}

void ProvisionStation::look()
{
    const QStringList now = expand(m_patterns);
    // A port that went away may come back with another unit.
    for (auto it = m_present.begin(); it != m_present.end();)
        it = now.contains(*it) ? std::next(it) : m_present.erase(it);
    for (const QString &port : now)
        if (!m_present.contains(port)) {
            m_present.insert(port);
            start(port);
        }
}
