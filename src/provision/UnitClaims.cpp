/*
 * Runs two worker threads, a journal lane and a store lane, that share one mutex, one condition
 * variable and two ticket queues in Shared. A device thread calls the Claimer, which queues a
 * Ticket on the journal lane and waits for an answer. The journal lane appends each batch to the
 * journal and answers the tickets that need no serial. It passes the rest to the store lane, which
 * claims their serial numbers in one store call and answers them. Tickets whose waiter gave up are
 * marked abandoned and dropped when next taken. The destructor stops both lanes and gives the
 * store thread one second to end.
 */
#include "provision/UnitClaims.h"

#include "link/Threads.h"
#include "provision/ProvisionJournal.h"
#include "provision/ProvisionRecords.h"
#include "provision/RecordDelivery.h"

#include <algorithm>

UnitClaims::UnitClaims(const Settings &settings, std::function<void()> journalled) : m_settings(settings)
{
    // Each thread holds its own copy of the shared pointer, so Shared stays alive for a store
    // thread that is later detached.
    m_journalThread = startQtThread([settings, shared = m_shared, journalled = std::move(journalled)] {
        journalLane(settings, shared, journalled);
    });
    m_storeThread = startQtThread([settings, shared = m_shared] { storeLane(settings, shared); });
}

UnitClaims::~UnitClaims()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // Set under the lock so no waiter misses it. The lanes still finish tickets already
        // queued, because takeTickets returns empty only when its queue is empty.
        m_shared->stopping = true;
    }
    m_shared->changed.notify_all();
    // The journal is on this machine's disk: it ends within its lock wait.
    m_journalThread.join();
    constexpr int storeEndMs = 1000;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(m_shared->mutex);
        // Waits at most storeEndMs (1000 ms) for the store lane to mark itself ended.
        ended = m_shared->changed.wait_for(lock, std::chrono::milliseconds(storeEndMs),
                                           [this] { return m_shared->store.ended; });
    }
    if (ended) {
        m_storeThread.join();
    } else {
        RecordDelivery::leaveWriterBehind();
        // The detached thread keeps running on its own copy of Shared.
        m_storeThread.detach();
    }
}

Claimer UnitClaims::claimer() const
{
    // The claimer captures copies of the shared state and settings, so device threads can use it
    // independently of this object's members.
    return [shared = m_shared, settings = m_settings](const UnitClaim &claim) {
        auto ticket = std::make_shared<Ticket>();
        ticket->claim = claim;
        std::unique_lock<std::mutex> lock(shared->mutex);
        if (shared->stopping)
            return ClaimAnswer{false, {}, QStringLiteral("记录已结束：设备未写入"), QStringLiteral("写入")};
        shared->journal.waiting.push_back(ticket);
        shared->changed.notify_all();
        // With default settings a journal-only claim waits 6000 ms, and one that also claims a
        // serial waits 11000 ms.
        const int waitMs = settings.journalWaitMs + (claim.claimSerial ? settings.storeWaitMs : 0);
        // In steps, so that a station's stop ends the wait at once.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        // The 50 ms steps also check the stop flag, which is not tied to the condition variable.
        while (!ticket->answered && std::chrono::steady_clock::now() < until && !(claim.stop && claim.stop->load()))
            shared->changed.wait_for(lock, std::chrono::milliseconds(50));
        if (ticket->answered)
            return ticket->answer;
        // Marked under the lock. A lane that has not taken the ticket yet drops it; an answer
        // written later is simply never read.
        ticket->abandoned = true;
        if (claim.stop && claim.stop->load())
            return ClaimAnswer{false, {}, QStringLiteral("工位停止：设备未写入"), QStringLiteral("写入")};
        // `journalled` tells which lane the ticket was stuck in, so the message blames the store
        // or the journal.
        return ticket->journalled ? ClaimAnswer{false, {},
                                        QStringLiteral("记录库 %1 秒无应答，序列号未分配：设备未写入")
                                            .arg(settings.storeWaitMs / 1000.0),
                                        QStringLiteral("序列号")}
                          : ClaimAnswer{false, {},
                                        QStringLiteral("本机记录日志 %1 秒未能写入：设备未写入")
                                            .arg(settings.journalWaitMs / 1000.0),
                                        QStringLiteral("写入")};
    };
}

std::vector<std::shared_ptr<UnitClaims::Ticket>> UnitClaims::takeTickets(Shared &shared, Lane &lane)
{
    std::vector<std::shared_ptr<Ticket>> tickets;
    std::unique_lock<std::mutex> lock(shared.mutex);
    // Looping covers a batch emptied by dropping abandoned tickets: the lane waits again rather
    // than returning empty, which would end it.
    while (tickets.empty()) {
        shared.changed.wait(lock, [&] { return shared.stopping || !lane.waiting.empty(); });
        if (lane.waiting.empty())
            return tickets; // stopping
        tickets.swap(lane.waiting);
        tickets.erase(std::remove_if(tickets.begin(), tickets.end(), [](const auto &t) { return t->abandoned; }),
                      tickets.end());
    }
    return tickets;
}

void UnitClaims::answer(Shared &shared, const std::shared_ptr<Ticket> &ticket, const ClaimAnswer &answer)
{
    std::lock_guard<std::mutex> lock(shared.mutex);
    ticket->answer = answer;
    ticket->answered = true;
}

void UnitClaims::journalLane(Settings settings, std::shared_ptr<Shared> shared, std::function<void()> journalled)
{
    ProvisionJournal journal;
    bool open = false;
    for (auto tickets = takeTickets(*shared, shared->journal); !tickets.empty();
         tickets = takeTickets(*shared, shared->journal)) {
        QVector<ProvisionOutcome> units;
        for (const auto &t : tickets)
            units << t->claim.unit;
        QString error;
        // The journal is opened on the first batch and retried on later ones if that fails. An
        // empty result from append counts as not kept.
        const bool kept = (open || (open = journal.open(settings.journal, settings.store, &error, settings.run)))
                          && !journal.append(units, settings.station, &error).isEmpty();
        for (const auto &t : tickets) {
            if (!kept) // no trace, no write
                answer(*shared, t, {false, {}, QStringLiteral("写入前无法记入本机记录日志（%1）").arg(error),
                                    QStringLiteral("写入")});
            else if (!t->claim.claimSerial)
                answer(*shared, t, {true, t->claim.unit.serial, {}, {}});
        }
        // Serial claims reach the store only after the journal holds their trace.
        if (kept) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            for (const auto &t : tickets)
                if (t->claim.claimSerial) {
                    t->journalled = true;
                    shared->store.waiting.push_back(t);
                }
        }
        shared->changed.notify_all();
        // Called without holding the lock and only after a successful append.
        if (kept && journalled)
            journalled();
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->journal.ended = true;
    shared->changed.notify_all();
}

void UnitClaims::storeLane(Settings settings, std::shared_ptr<Shared> shared)
{
    std::unique_ptr<ProvisionRecords> store;
    for (auto tickets = takeTickets(*shared, shared->store); !tickets.empty();
         tickets = takeTickets(*shared, shared->store)) {
        QVector<UnitClaim> claims;
        for (const auto &t : tickets)
            claims << t->claim;
        QString error;
        QVector<ClaimAnswer> answers;
        if (!store) {
            // The run made the store when it started: one gone since is
            // not made again, empty.
            store = std::make_unique<ProvisionRecords>();
            // Stations claim in turn: one holding an SQLite store a moment
            // is waited for, within the units' own wait.
            if (!store->open(settings.store, &error, ProvisionRecords::Access::WriteExisting)
                || !store->waitForLocks(std::max(0, settings.storeWaitMs - 1000), &error))
                store.reset();
        }
        // A failed claim fails the whole batch with its error, and the next batch reopens the
        // store.
        if (store && !store->claim(claims, settings.station, &answers, &error))
            store.reset(); // a fresh connection for the next units
        // answers.value() yields a default ClaimAnswer for any ticket the store returned no answer
        // for.
        for (size_t i = 0; i < tickets.size(); ++i)
            answer(*shared, tickets[i],
                   store ? answers.value(qsizetype(i))
                         : ClaimAnswer{false, {}, QStringLiteral("记录库无法使用，序列号未分配（%1）").arg(error),
                                       QStringLiteral("序列号")});
        shared->changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->store.ended = true;
    shared->changed.notify_all();
}
