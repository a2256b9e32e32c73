#include "provision/RecordDelivery.h"

#include "link/Threads.h"
#include "provision/ProvisionRecords.h"

#include <QEventLoop>
#include <QTimer>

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
        if (!m_journalOpen && !(m_journalOpen = m_journal.open(m_settings.journal, m_settings.store, &error)))
            return away(error);
        if (!m_store) {
            // The run made the store when it started: one gone since is
            // not made again, empty, behind the station's back.
            auto store = std::make_unique<ProvisionRecords>();
            if (!store->open(m_settings.store, &error, ProvisionRecords::Access::WriteExisting))
                return away(error);
            m_store = std::move(store);
        }
        QVector<ProvisionJournal::Entry> entries = m_journal.undelivered(&error);
        if (!error.isEmpty())
            return away(error);
        if (!entries.isEmpty()) {
            if (!m_store->add(entries, &error)) {
                m_store.reset(); // a fresh connection on the next try
                return away(error);
            }
            QStringList keys;
            for (const ProvisionJournal::Entry &e : std::as_const(entries))
                keys << e.key;
            if (!m_journal.markDelivered(keys, &error))
                return away(error); // delivered again later: the store keeps each once
        }
        m_pauseMs = 0;
        tellHome([](RecordDelivery *home) { home->writerDone(); });
    }

private:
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

bool RecordDelivery::open(const Settings &settings, QString *error)
{
    m_settings = settings;
    if (!m_journal.open(settings.journal, settings.store, error))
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
    return true;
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
