/*
 * Describes serial ports and follows the system's port list. Each poll first compares the cheap
 * device-node listing with the last one, then reads the costly port list and compares whole
 * PortInfo records, so a changed description counts as one vanish plus one appear. The first poll
 * only records the list; later polls emit vanished, then appeared, then changed.
 */
#include "link/PortWatcher.h"

#include <QCollator>
#include <QDir>
#include <QSerialPortInfo>

#include <algorithm>

QString PortInfo::label() const
{
    QStringList about;
    if (!description.isEmpty())
        about << description;
    if (!serialNumber.isEmpty())
        about << QStringLiteral("SN ") + serialNumber;
    return about.isEmpty() ? name : name + QStringLiteral("  (") + about.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool PortInfo::sameAdapter(const PortInfo &o) const
{
    if (!serialNumber.isEmpty() && !o.serialNumber.isEmpty())
        return serialNumber == o.serialNumber;
    return o.isCalled(name) || isCalled(o.name) || (!location.isEmpty() && o.isCalled(location));
}

PortInfo PortWatcher::find(const QString &nameOrPath) const
{
    for (const PortInfo &p : m_ports)
        if (p.isCalled(nameOrPath))
            return p;
    // An unknown port comes back with the given text as its name and every other field empty.
    return {nameOrPath, {}, {}, {}};
}

QVector<PortInfo> PortWatcher::systemPorts()
{
    QVector<PortInfo> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append({info.portName(), info.description(), info.serialNumber(), info.systemLocation()});
    QCollator collator;
    // Numeric mode compares runs of digits as numbers, so COM2 sorts before COM10.
    collator.setNumericMode(true);
    std::sort(ports.begin(), ports.end(),
              [&collator](const PortInfo &a, const PortInfo &b) { return collator.compare(a.name, b.name) < 0; });
    return ports;
}

QStringList PortWatcher::systemPortNodes()
{
    QStringList nodes;
#ifdef Q_OS_UNIX
    for (const QString &folder : {QStringLiteral("/dev"), QStringLiteral("/dev/serial/by-id"),
                                  QStringLiteral("/dev/serial/by-path")}) {
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        // Each non-empty folder adds a "folder:" marker before its entries, so a name that moves
        // between folders still changes the listing.
        if (!names.isEmpty())
            nodes << folder + QLatin1Char(':') << names;
    }
#endif
    return nodes;
}

PortWatcher::PortWatcher(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &PortWatcher::poll);
}

void PortWatcher::start(int intervalMs)
{
    m_timer.start(intervalMs);
}

void PortWatcher::poll()
{
    if (m_nodes) {
        QStringList nodes = m_nodes();
        // An empty listing never counts as unchanged, so where no node folder exists every step
        // reads the port list.
        if (m_polled && !nodes.isEmpty() && nodes == m_lastNodes)
            return;
        m_lastNodes = std::move(nodes);
    }
    const QVector<PortInfo> now = m_source();
    if (m_polled && now == m_ports)
        return;
    const QVector<PortInfo> before = m_ports;
    const bool first = !m_polled;
    m_ports = now;
    m_polled = true;
    // The first look only learns what is there.
    if (first)
        return;
    for (const PortInfo &p : before)
        if (!now.contains(p))
            emit vanished(p);
    for (const PortInfo &p : now)
        if (!before.contains(p))
            emit appeared(p);
    emit changed(now);
}
