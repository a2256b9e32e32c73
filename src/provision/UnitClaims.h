#pragma once

#include "provision/Provisioning.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Before a unit's first write the station leaves a trace of it: the unit
// is journalled as under way on the station's own disk, and its serial
// number is claimed in the record store, where a serial number belongs to
// one IMEI whatever station asks. Two threads of their own do it, each
// taking the units that came meanwhile together (one sync of the journal,
// one transaction in the store): the journal's never waits for a store
// that does not answer, and a unit that writes no serial number never
// waits for the store at all.
class UnitClaims
{
public:
    struct Settings
    {
        QString store, journal, station, run;
        int journalWaitMs = 6000; // the journal's own wait for its lock, and a little more
        int storeWaitMs = 5000;   // a store that has not answered by then is away
    };
    // `journalled` is called (from the journal's thread) after units were
    // journalled: their state under way may go to the store.
    UnitClaims(const Settings &settings, std::function<void()> journalled);
    // Ends both threads; one still inside a store that does not answer is
    // given a second, then left to end on its own.
    ~UnitClaims();
    UnitClaims(const UnitClaims &) = delete;
    UnitClaims &operator=(const UnitClaims &) = delete;

    // For the device threads; answers refused once the claims have ended.
    Claimer claimer() const;

private:
    struct Ticket
    {
        UnitClaim claim;
        ClaimAnswer answer;
        bool answered = false;
        bool abandoned = false; // its unit stopped waiting
        bool journalled = false; // waits for the store
    };
    struct Lane
    {
        std::vector<std::shared_ptr<Ticket>> waiting;
        bool ended = false;
    };
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        Lane journal, store;
        bool stopping = false;
    };
    // Waits for tickets on `lane`; empty once stopping and nothing waits.
    static std::vector<std::shared_ptr<Ticket>> takeTickets(Shared &shared, Lane &lane);
    static void answer(Shared &shared, const std::shared_ptr<Ticket> &ticket, const ClaimAnswer &answer);
    static void journalLane(Settings settings, std::shared_ptr<Shared> shared, std::function<void()> journalled);
    static void storeLane(Settings settings, std::shared_ptr<Shared> shared);

    Settings m_settings;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_journalThread, m_storeThread;
};
