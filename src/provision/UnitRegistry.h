#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include "provision/Provisioning.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

// What a station knows about the units of a run, shared by its device
// threads: which IMEI is on which port, which units passed, and which
// serial number went to which IMEI. It decides, before anything is
// written, whether a unit is taken and whether it may have its serial
// number: a serial number goes to one IMEI only, and an IMEI seen on two
// ports at once is refused on both.
class UnitRegistry
{
public:
    struct Rules
    {
        bool onePerImei = false;     // a unit that passed is skipped when it comes again
        bool releaseOnFinish = true; // an IMEI may come back on another port once its unit is done
        bool sharedSerial = false;   // the file's (or --set) serial number may go to many units
    };
    struct Decision
    {
        enum Kind { Go, Skip, Refuse } kind = Go;
        QString reason;
        QString step; // where the unit stops: 识别 (its IMEI) or 序列号
    };

    explicit UnitRegistry(const Rules &rules) : m_rules(rules) {}
    void setRules(const Rules &rules)
    {
        const std::lock_guard lock(m_lock);
        m_rules = rules;
    }

    // A run over `units` given ports: a unit waits before its first write
    // until every one of them told its IMEI or gave up (at most `waitMs`),
    // so that two units with one IMEI are both refused before either is
    // written.
    void expectUnits(int units, int waitMs);
    // The unit on `port` ended without telling its IMEI.
    void unidentified(const QString &port);
    // Serial numbers already given out (serial -> IMEI), from the record store.
    void knowSerials(const QHash<QString, QString> &owners);
    // The unit on `port` told its IMEI.
    Decision identified(const QString &port, const QString &imei);
    // The unit is about to be written with `serial` (empty: none is
    // written); `fromTable` when it is the unit's own from a serial table.
    Decision beforeWrite(const QString &port, const QString &imei, const QString &serial, bool fromTable);
    // False once the IMEI was found on another port as well: a unit that
    // got past beforeWrite first fails at its end.
    bool isSole(const QString &imei) const;
    void finished(const ProvisionOutcome &outcome);
    // Who journals units under way and grants serial numbers (the record
    // delivery); none: every claim is granted as asked. Before the first unit.
    void setClaimer(Claimer claimer) { m_claimer = std::move(claimer); }
    ClaimAnswer claim(const UnitClaim &claim) const;
    // What the store answered the claim of `asked` for `imei`: a number
    // not granted is no longer held for it, one kept instead is.
    void claimAnswered(const QString &imei, const QString &asked, const ClaimAnswer &answer);
    // The station stops: units under way end now (their waits are cut
    // short), none starts.
    void interrupt();
    bool isInterrupted() const { return m_interrupted.load(); }

private:
    static Decision imeiConflict(const QString &imei, const QString &port, const QString &other)
    {
        return {Decision::Refuse, QStringLiteral("IMEI %1 同时出现在 %2 和 %3").arg(imei, port, other),
                QStringLiteral("识别")};
    }

    Rules m_rules;
    Claimer m_claimer;
    std::atomic<bool> m_interrupted{false};
    // The standard library's lock, not Qt's: the thread sanitizer sees it
    // (Qt itself is not instrumented).
    mutable std::mutex m_lock;
    std::condition_variable m_allKnown;
    int m_unknownUnits = 0; // units of the run yet to tell their IMEI
    int m_waitMs = 0;
    QHash<QString, QString> m_portOf;   // IMEI -> the port it is (or was) on
    QHash<QString, QString> m_otherPort; // IMEI -> the second port it was seen on
    QSet<QString> m_passed;
    QHash<QString, QString> m_serialOwner; // serial -> IMEI
};
