/*
 * Keeps, under one mutex, the run's map of which port holds each IMEI, which IMEIs passed, and
 * which IMEI owns each serial number, and decides per unit whether it may go on. identified() and
 * unidentified() count down the units announced by expectUnits(). beforeWrite() waits for that
 * count to reach zero, up to the set time, so an IMEI seen on two ports is caught before either
 * writes. claim() forwards to the claimer with the interrupt flag, and claimAnswered() brings the
 * serial owners in line with the store's answer.
 */
#include "provision/UnitRegistry.h"


void UnitRegistry::knowSerials(const QHash<QString, QString> &owners)
{
    std::unique_lock lock(m_lock);
    // Owners already known for the same serial are replaced by the given ones.
    m_serialOwner.insert(owners);
}

void UnitRegistry::expectUnits(int units, int waitMs)
{
    std::unique_lock lock(m_lock);
    m_unknownUnits = units;
    m_waitMs = waitMs;
}

void UnitRegistry::unidentified(const QString &)
{
    std::unique_lock lock(m_lock);
    // An unreadable unit also counts down, so it does not hold the others in beforeWrite for the
    // full wait.
    if (m_unknownUnits > 0 && --m_unknownUnits == 0)
        m_allKnown.notify_all();
}

UnitRegistry::Decision UnitRegistry::identified(const QString &port, const QString &imei)
{
    std::unique_lock lock(m_lock);
    if (m_unknownUnits > 0 && --m_unknownUnits == 0)
        m_allKnown.notify_all();
    if (m_rules.onePerImei && m_passed.contains(imei))
        return {Decision::Skip, QStringLiteral("IMEI %1 在本次运行中已配置过").arg(imei), QStringLiteral("识别")};
    const QString other = m_portOf.value(imei);
    // The second port is remembered, so the first port's unit is refused in beforeWrite too. E.g.
    // an IMEI on COM3 and then COM5: COM5 is refused here, and COM3 is refused before its write.
    if (!other.isEmpty() && other != port) {
        m_otherPort.insert(imei, port);
        return imeiConflict(imei, other, port);
    }
    m_portOf.insert(imei, port);
    return {};
}

UnitRegistry::Decision UnitRegistry::beforeWrite(const QString &port, const QString &imei, const QString &serial,
                                                 bool fromTable)
{
    std::unique_lock lock(m_lock);
    // The wait ends when every unit is known, on interrupt, or after m_waitMs.
    if (m_unknownUnits > 0)
        m_allKnown.wait_for(lock, std::chrono::milliseconds(m_waitMs),
                            [this] { return m_unknownUnits == 0 || m_interrupted.load(); });
    if (m_otherPort.contains(imei))
        return imeiConflict(imei, port, m_otherPort.value(imei));
    // With sharedSerial, a serial from the parameter file may go to several IMEIs; serials from
    // the table are still checked.
    if (serial.isEmpty() || (m_rules.sharedSerial && !fromTable))
        return {};
    const QString owner = m_serialOwner.value(serial);
    if (!owner.isEmpty() && owner != imei)
        return {Decision::Refuse,
                fromTable ? QStringLiteral("序列号 %1 已分配给 IMEI %2").arg(serial, owner)
                                : QStringLiteral("序列号 %1 已分配给 IMEI %2（参数文件中的序列号只写一台，"
                                                 "多台共用请加 --shared-serial）")
                                      .arg(serial, owner),
                QStringLiteral("序列号")};
    // Reserved locally before the store is asked, so two ports of this run cannot take the same
    // serial.
    m_serialOwner.insert(serial, imei);
    return {};
}

bool UnitRegistry::isSole(const QString &imei) const
{
    std::unique_lock lock(m_lock);
    return !m_otherPort.contains(imei);
}

void UnitRegistry::finished(const ProvisionOutcome &outcome)
{
    std::unique_lock lock(m_lock);
    if (outcome.passed)
        m_passed.insert(outcome.imei);
    // Released only when the finishing port is the one recorded for that IMEI.
    if (m_rules.releaseOnFinish && m_portOf.value(outcome.imei) == outcome.port) {
        m_portOf.remove(outcome.imei);
        m_otherPort.remove(outcome.imei);
    }
}

ClaimAnswer UnitRegistry::claim(const UnitClaim &claim) const
{
    // Without a claimer the requested serial is granted as asked.
    if (!m_claimer)
        return {true, claim.unit.serial, {}, {}};
    UnitClaim asked = claim;
    asked.stop = &m_interrupted; // a stop ends the wait
    return m_claimer(asked);
}

void UnitRegistry::claimAnswered(const QString &imei, const QString &asked, const ClaimAnswer &answer)
{
    std::unique_lock lock(m_lock);
    // The local reservation is dropped if the store refused or gave another serial, but only when
    // this IMEI holds that reservation.
    if (!asked.isEmpty() && (!answer.granted || answer.serial != asked) && m_serialOwner.value(asked) == imei)
        m_serialOwner.remove(asked);
    if (answer.granted && !answer.serial.isEmpty())
        m_serialOwner.insert(answer.serial, imei);
}

void UnitRegistry::interrupt()
{
    {
        std::unique_lock lock(m_lock);
        // Set under the lock, so a beforeWrite waiter cannot check its predicate and then miss the
        // notify.
        m_interrupted = true;
    }
    m_allKnown.notify_all();
}
