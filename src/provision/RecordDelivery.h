#pragma once

#include "provision/ProvisionJournal.h"

#include <QObject>
#include <QEventLoop>
#include <QTimer>
#include <QLockFile>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <memory>

class StoreWriter;
class UnitClaims;

// Every unit outcome goes to the station's journal first, then to the
// record store. The store is written from a thread of its own, so a store
// that hangs never holds up the devices or the window; one that goes away
// is tried again with growing pauses, and the journal's outcomes go out
// when it is back, each once (the store keeps one unit per key).
class RecordDelivery : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString store;   // a file or a postgresql:// URL
        QString journal; // the journal file
        QString station; // the name stored with each unit
        int firstRetryMs = 500;
        int longestRetryMs = 10000;
        // A delivery that has not come back after this long counts as a
        // store away (a server that takes the connection and never answers).
        int answerLimitMs = 5000;
        QString run; // made by open(): the units this run puts under way carry it
    };

    // What the delivery and its writer's thread share, under `mutex`. The
    // writer's reports go to `delivery` (nobody once it has left a stuck
    // writer behind); `writer` takes the asks while its thread's loop runs;
    // `ended` once the thread has let go of the store and only exits.
    struct Home
    {
        std::mutex mutex;
        std::condition_variable changed; // writer made, or thread ended
        RecordDelivery *delivery = nullptr;
        StoreWriter *writer = nullptr;
        bool ended = false;
    };

    explicit RecordDelivery(QObject *parent = nullptr);
    ~RecordDelivery() override;

    // Checks that `store` can be opened and written, as a run does before
    // its first byte, and reads the serial numbers it has given out
    // (serial -> IMEI). Any thread; a connection of its own.
    static bool checkStore(const QString &store, QHash<QString, QString> *serialOwners, QString *error);
    // Opens the journal and starts the delivery; outcomes an earlier run
    // could not deliver to this store go out first. False with the reason.
    bool open(const Settings &settings, QString *error);
    // Journals the outcomes (in one sync), then hands them to the store.
    // False with the reason when even the journal could not keep them.
    bool record(const QVector<ProvisionOutcome> &outcomes, QString *error);
    // Waits up to `ms` (the event loop runs) for the store to hold every
    // outcome, and ends the delivery; returns those it still lacks. A
    // writer stuck in a store that does not answer is left to itself
    // after a second more: it reports to nobody, and ends whenever the
    // store lets it go.
    QVector<ProvisionJournal::Entry> finish(int ms);
    // Ends the wait of finish() now (the outcomes stay in the journal).
    void stopWaiting();

    // Whether a writer stuck in its store was left behind (it may still
    // run): the process must then end without tearing down the libraries
    // that writer may be inside (see endProcess()).
    static bool writersLeftBehind();
    // Ends the process with `status`: at once, with the output flushed,
    // while a writer is left behind; otherwise returns `status`.
    static int endProcess(int status);

    // Journals a unit as under way and claims its serial number in the
    // store, for the device threads (any thread). Valid while and after
    // the delivery runs (refusing, once it has finished).
    Claimer claimer() const;
    // A thread stuck in a store that does not answer was left to end on its own.
    static void leaveWriterBehind();
    // Units an earlier run left under way (it crashed or was killed), found
    // by open(): marked interrupted, and delivered as such.
    const QVector<ProvisionJournal::Entry> &interruptedUnits() const { return m_interrupted; }
    // Outcomes the journal could not keep go to the store straight from
    // memory; deliveredDirectly() names those it took.
    void deliverDirectly(const QVector<ProvisionOutcome> &outcomes);

    // The outcomes the store does not hold yet (oldest first).
    QVector<ProvisionJournal::Entry> undelivered() const;
    bool isStoreAway() const { return m_away; }
    int undeliveredCount() const { return m_undelivered; }
    QString journalPath() const { return m_settings.journal; }
    // The journal is still at its path: what it holds goes out next time.
    bool isJournalInPlace() const { return m_journal.isInPlace(); }

signals:
    void storeAway(const QString &reason);
    void storeBack();
    // The outcomes the store does not hold yet.
    void undeliveredChanged(int count);
    // The store took these outcomes (by key) from deliverDirectly().
    void deliveredDirectly(const QStringList &keys);
    // Entries it had been given and no longer holds were found (a store
    // restored from an older copy, or emptied): they go out again.
    void storeLacked(int count);

private:
    friend class StoreWriter;
    // Reports from the writer's thread, run in this object's.
    void writerAway(const QString &reason);
    void writerDone();
    void countUndelivered();
    void askWriter();
    void writerAnswered();
    void noAnswer();
    // The writer's thread has ended (its report, run here).
    void writerEnded();
    // The writer, while its thread's loop runs, runs `call` there.
    template <typename Call>
    void tellWriter(Call call);

    Settings m_settings;
    std::unique_ptr<QLockFile> m_runLock; // held while the run goes on
    std::unique_ptr<UnitClaims> m_claims;
    QVector<ProvisionJournal::Entry> m_interrupted;
    ProvisionJournal m_journal;
    std::shared_ptr<Home> m_home = std::make_shared<Home>();
    // The writer's thread: joined once it has ended, or left behind.
    std::thread m_thread;
    QTimer m_answerLimit; // runs while a delivery is asked for and not reported
    int m_asked = 0;
    bool m_away = false;
    int m_undelivered = 0;
    QEventLoop *m_finishing = nullptr; // finish()'s wait, while it runs
    QEventLoop *m_joining = nullptr;   // finish()'s wait for the writer's end
};
