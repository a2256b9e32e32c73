#include "provision/RecordDelivery.h"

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

public slots:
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
        QMutexLocker lock(&m_home->mutex);
        if (RecordDelivery *home = m_home->delivery)
            QMetaObject::invokeMethod(home, [home, report] { report(home); }, Qt::QueuedConnection);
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
    m_thread = new QThread;
    m_writer = new StoreWriter(settings, m_home);
    m_writer->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    m_thread->start();
    m_answerLimit.setInterval(settings.answerLimitMs);
    askWriter();
    return true;
}

void RecordDelivery::askWriter()
{
    if (!m_writer)
        return;
    QMetaObject::invokeMethod(m_writer, &StoreWriter::deliver, Qt::QueuedConnection);
    if (m_asked++ == 0)
        m_answerLimit.start();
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
    if (m_thread) {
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
        m_thread->quit();
        // A writer inside a store that does not answer may never come
        // out: it is given a second, then left to end on its own.
        constexpr int joinMs = 1000;
        if (ms > 0 && !m_thread->isFinished()) {
            QEventLoop join;
            connect(m_thread, &QThread::finished, &join, &QEventLoop::quit);
            QTimer::singleShot(joinMs, &join, &QEventLoop::quit);
            if (!m_thread->isFinished())
                join.exec();
        }
        if (!m_thread->wait(ms > 0 ? 0 : joinMs)) {
            {
                QMutexLocker lock(&m_home->mutex);
                m_home->delivery = nullptr;
            }
            g_leftBehind = true;
            connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
            if (m_thread->isFinished())
                m_thread->deleteLater();
        } else {
            delete m_thread;
        }
        m_thread = nullptr;
        m_writer = nullptr;
    }
    QString error;
    return m_journal.undelivered(&error);
}

#include "RecordDelivery.moc"
