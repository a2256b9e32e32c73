#include "provision/RecordDelivery.h"

#include "link/Threads.h"
#include "provision/ProvisionRecords.h"
#include "provision/UnitClaims.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

// Lives in the delivery thread: its own journal connection, the store's
// connection, and the pause before the next try.
class StoreWriter : public QObject
{
    Q_OBJECT
public:
    StoreWriter(const RecordDelivery::Settings &settings, std::shared_ptr<RecordDelivery::Home> home)
        : m_settings(settings), m_home(std::move(home))
    {
    }

signals:
    // The delivery is over: the loop of the writer's thread ends.
    void stopAsked();

public:
    void deliver()
    {
        if (!m_retry) {
            m_retry = new QTimer(this);
            m_retry->setSingleShot(true);
            connect(m_retry, &QTimer::timeout, this, &StoreWriter::deliver);
        }
        m_retry->stop();
        QString error;
        if (!openJournal(&error) || !openStore(&error))
            return away(error);
        QVector<ProvisionJournal::Entry> entries = m_journal.undelivered(&error);
        if (!error.isEmpty())
            return away(error);
        if (!entries.isEmpty()) {
            if (!m_store->add(entries, &error)) {
                m_store.reset(); // a fresh connection on the next try
                return away(error);
            }
            if (!m_journal.markDelivered(entries, &error))
                return away(error); // delivered again later: the store keeps each once
        }
        m_pauseMs = 0;
        tellHome([](RecordDelivery *home) { home->writerDone(); });
    }

    // Outcomes the journal could not keep, into the store from memory.
    void addDirectly(const QVector<ProvisionJournal::Entry> &entries)
    {
        QString error;
        if (!openStore(&error) || !m_store->add(entries, &error)) {
            m_store.reset();
            return;
        }
        QStringList keys;
        for (const ProvisionJournal::Entry &e : entries)
            keys << e.key;
        tellHome([keys](RecordDelivery *home) { emit home->deliveredDirectly(keys); });
    }

private:
    bool openJournal(QString *error)
    {
        return m_journalOpen
               || (m_journalOpen = m_journal.open(m_settings.journal, m_settings.store, error, m_settings.run));
    }

    // The store, connected anew when needed. The run made the store when it
    // started: one gone since is not made again, empty, behind the
    // station's back. Every new connection checks that the store still
    // holds what it was given: one restored from an older copy, or
    // emptied, gets those entries again.
    bool openStore(QString *error)
    {
        if (m_store)
            return true;
        auto store = std::make_unique<ProvisionRecords>();
        if (!store->open(m_settings.store, error, ProvisionRecords::Access::WriteExisting))
            return false;
        const QStringList given = m_journal.deliveredKeys(error);
        if (!error->isEmpty())
            return false;
        const QSet<QString> held = store->heldKeys(given, error);
        if (!error->isEmpty())
            return false;
        QStringList lacked;
        for (const QString &key : given)
            if (!held.contains(key))
                lacked << key;
        if (!lacked.isEmpty()) {
            if (!m_journal.markUndelivered(lacked, error))
                return false;
            tellHome([count = int(lacked.size())](RecordDelivery *home) { emit home->storeLacked(count); });
        }
        m_store = std::move(store);
        return true;
    }

    // What the writer has to say goes to the delivery object as a queued
    // call made here and run there: no connection object is shared by the
    // two threads, so the thread can end while the main thread still runs
    // the last report. The delivery object either waits for this thread
    // before it goes, or clears the home first (under its lock): a call
    // posted to it is dropped with it.
    template <typename Report>
    void tellHome(Report report)
    {
        std::lock_guard<std::mutex> lock(m_home->mutex);
        if (RecordDelivery *home = m_home->delivery)
            postQueued(home, [home, report] { report(home); });
    }

    void away(const QString &reason)
    {
        m_pauseMs = m_pauseMs == 0 ? m_settings.firstRetryMs : std::min(m_pauseMs * 2, m_settings.longestRetryMs);
        m_retry->start(m_pauseMs);
        tellHome([reason](RecordDelivery *home) { home->writerAway(reason); });
    }

    RecordDelivery::Settings m_settings;
    std::shared_ptr<RecordDelivery::Home> m_home;
    ProvisionJournal m_journal;
    bool m_journalOpen = false;
    std::unique_ptr<ProvisionRecords> m_store;
    QTimer *m_retry = nullptr;
    int m_pauseMs = 0;
};

namespace {

// A writer thread was left in its store. It may still be on its way out
// (its connections are closed as the thread ends, after it says it has
// finished), so this stays set.
std::atomic<bool> g_leftBehind{false};

} // namespace

bool RecordDelivery::writersLeftBehind()
{
    return g_leftBehind.load();
}

int RecordDelivery::endProcess(int status)
{
    if (!writersLeftBehind())
        return status;
    // The writer's database library would be torn down under it.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

RecordDelivery::RecordDelivery(QObject *parent) : QObject(parent)
{
    m_home->delivery = this;
    m_answerLimit.setSingleShot(true);
    connect(&m_answerLimit, &QTimer::timeout, this, &RecordDelivery::noAnswer);
}

RecordDelivery::~RecordDelivery()
{
    finish(0);
}

bool RecordDelivery::checkStore(const QString &store, QHash<QString, QString> *serialOwners, QString *error)
{
    ProvisionRecords check;
    if (!check.open(store, error))
        return false;
    *serialOwners = check.serialOwners(error);
    return error->isEmpty();
}

bool RecordDelivery::open(const Settings &given, QString *error)
{
    m_settings = given;
    m_settings.run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Settings &settings = m_settings;
    // Held while the run goes on: a run that finds it free knows the units
    // this one left under way are no longer worked on.
    QDir().mkpath(QFileInfo(settings.journal).absolutePath());
    m_runLock = std::make_unique<QLockFile>(ProvisionJournal::runLockPath(settings.journal, settings.run));
    m_runLock->setStaleLockTime(0);
    if (!m_runLock->tryLock(0)) {
        *error = QStringLiteral("本机记录日志 %1 无法使用：无法建立运行锁 %2")
                     .arg(settings.journal, m_runLock->fileName());
        return false;
    }
    if (!m_journal.open(settings.journal, settings.store, error, settings.run))
        return false;
    m_interrupted = m_journal.interruptLeftovers(error);
    // The locks runs that ended without a word left behind go.
    const QFileInfo journal(settings.journal);
    for (const QFileInfo &lock : journal.absoluteDir().entryInfoList({journal.fileName() + QStringLiteral(".run-*.lock")},
                                                                    QDir::Files | QDir::Hidden)) {
        if (lock.absoluteFilePath() == QFileInfo(m_runLock->fileName()).absoluteFilePath())
            continue;
        QLockFile stale(lock.absoluteFilePath());
        stale.setStaleLockTime(0);
        stale.tryLock(0); // taken (and removed) only when its run has ended
    }
    if (!error->isEmpty())
        return false;
    m_undelivered = int(m_journal.undelivered(error).size());
    if (!error->isEmpty())
        return false;
    // The writer is made in its own thread, which Qt adopts: its store and
    // journal connections are opened, used and closed there alone.
    m_thread = startQtThread([settings, home = m_home] {
        {
            StoreWriter writer(settings, home);
            QEventLoop loop;
            {
                std::lock_guard<std::mutex> lock(home->mutex);
                home->writer = &writer;
            }
            home->changed.notify_all();
            QObject::connect(&writer, &StoreWriter::stopAsked, &loop, &QEventLoop::quit);
            loop.exec();
            std::lock_guard<std::mutex> lock(home->mutex);
            home->writer = nullptr;
        }
        std::lock_guard<std::mutex> lock(home->mutex);
        home->ended = true;
        home->changed.notify_all();
        if (RecordDelivery *delivery = home->delivery)
            postQueued(delivery, [delivery] { delivery->writerEnded(); });
    });
    {
        // A moment: the thread only makes the writer.
        std::unique_lock<std::mutex> lock(m_home->mutex);
        m_home->changed.wait(lock, [this] { return m_home->writer || m_home->ended; });
    }
    m_answerLimit.setInterval(settings.answerLimitMs);
    askWriter();
    // Units journalled under way go to the store with the next delivery.
    UnitClaims::Settings claims{settings.store, settings.journal, settings.station, settings.run};
    claims.storeWaitMs = settings.answerLimitMs;
    m_claims = std::make_unique<UnitClaims>(claims, [home = m_home] {
        std::lock_guard<std::mutex> lock(home->mutex);
        if (RecordDelivery *delivery = home->delivery)
            postQueued(delivery, [delivery] { delivery->askWriter(); });
    });
    return true;
}

Claimer RecordDelivery::claimer() const
{
    if (m_claims)
        return m_claims->claimer();
    return [](const UnitClaim &) {
        return ClaimAnswer{false, {}, QStringLiteral("记录未启动：设备未写入"), QStringLiteral("写入")};
    };
}

void RecordDelivery::leaveWriterBehind()
{
    g_leftBehind = true;
}

void RecordDelivery::deliverDirectly(const QVector<ProvisionOutcome> &outcomes)
{
    QVector<ProvisionJournal::Entry> entries;
    for (const ProvisionOutcome &o : outcomes)
        entries.append({o.key, m_settings.station, o, 0});
    tellWriter([entries](StoreWriter *writer) { writer->addDirectly(entries); });
}

template <typename Call>
void RecordDelivery::tellWriter(Call call)
{
    std::lock_guard<std::mutex> lock(m_home->mutex);
    if (StoreWriter *writer = m_home->writer)
        postQueued(writer, [writer, call] { call(writer); });
}

void RecordDelivery::askWriter()
{
    if (!m_thread.joinable())
        return;
    tellWriter([](StoreWriter *writer) { writer->deliver(); });
    if (m_asked++ == 0)
        m_answerLimit.start();
}

void RecordDelivery::writerEnded()
{
    if (m_joining)
        m_joining->quit();
}

void RecordDelivery::writerAnswered()
{
    // Each delivery asked for reports once (the writer's own retries also
    // report, unasked); the limit runs from the last answer while asks wait.
    m_asked = std::max(0, m_asked - 1);
    if (m_asked > 0)
        m_answerLimit.start();
    else
        m_answerLimit.stop();
}

void RecordDelivery::noAnswer()
{
    // The writer is still inside the store: nothing has come back for a
    // while, so the outcomes wait in the journal as for a store away.
    if (!std::exchange(m_away, true))
        emit storeAway(tr("%1 秒无应答").arg(m_settings.answerLimitMs / 1000.0));
}

bool RecordDelivery::record(const QVector<ProvisionOutcome> &outcomes, QString *error)
{
    if (outcomes.isEmpty())
        return true;
    if (m_journal.append(outcomes, m_settings.station, error).isEmpty())
        return false;
    m_undelivered += int(outcomes.size());
    emit undeliveredChanged(m_undelivered);
    askWriter();
    return true;
}

void RecordDelivery::writerAway(const QString &reason)
{
    writerAnswered();
    countUndelivered();
    // The state is the new one while the listeners hear of it.
    if (!std::exchange(m_away, true))
        emit storeAway(reason);
}

void RecordDelivery::writerDone()
{
    writerAnswered();
    if (std::exchange(m_away, false))
        emit storeBack();
    countUndelivered();
}

void RecordDelivery::countUndelivered()
{
    // Counted from the journal: outcomes journalled since the writer looked
    // are not in anything it could report.
    QString why;
    const int count = int(m_journal.undelivered(&why).size());
    if (count == m_undelivered && count != 0)
        return;
    m_undelivered = count;
    emit undeliveredChanged(m_undelivered);
}

QVector<ProvisionJournal::Entry> RecordDelivery::undelivered() const
{
    QString error;
    return m_journal.undelivered(&error);
}

void RecordDelivery::stopWaiting()
{
    if (m_finishing)
        m_finishing->quit();
}

QVector<ProvisionJournal::Entry> RecordDelivery::finish(int ms)
{
    m_claims.reset(); // no unit is under way any more
    if (m_thread.joinable()) {
        QEventLoop wait;
        QTimer::singleShot(ms, &wait, &QEventLoop::quit);
        const auto done = connect(this, &RecordDelivery::undeliveredChanged, &wait, [&wait](int count) {
            if (count == 0)
                wait.quit();
        });
        askWriter();
        m_finishing = &wait;
        if (ms > 0)
            wait.exec();
        m_finishing = nullptr;
        disconnect(done);
        m_answerLimit.stop();
        m_asked = 0;
        tellWriter([](StoreWriter *writer) { emit writer->stopAsked(); });
        // A writer inside a store that does not answer may never come
        // out: it is given a second, then left to end on its own.
        constexpr int joinMs = 1000;
        auto ended = [this] {
            std::lock_guard<std::mutex> lock(m_home->mutex);
            return m_home->ended;
        };
        if (ms > 0 && !ended()) {
            QEventLoop join;
            QTimer::singleShot(joinMs, &join, &QEventLoop::quit);
            m_joining = &join;
            if (!ended())
                join.exec();
            m_joining = nullptr;
        }
        bool joinable;
        {
            std::unique_lock<std::mutex> lock(m_home->mutex);
            joinable = m_home->changed.wait_for(lock, std::chrono::milliseconds(ms > 0 ? 0 : joinMs),
                                                [this] { return m_home->ended; });
            if (!joinable)
                m_home->delivery = nullptr;
        }
        if (joinable) {
            m_thread.join(); // at its very end already
        } else {
            g_leftBehind = true;
            m_thread.detach();
        }
    }
    QString error;
    return m_journal.undelivered(&error);
}

#include "RecordDelivery.moc"
