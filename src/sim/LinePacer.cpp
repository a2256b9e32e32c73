#include "sim/LinePacer.h"

LinePacer::LinePacer(int baud, QObject *parent) : QObject(parent), m_baud(qMax(1, baud))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LinePacer::handOn);
}

void LinePacer::send(const QByteArray &bytes, QObject *to)
{
    if (m_queue.isEmpty()) {
        m_lineClock.start();
        m_bytesHandedOn = 0;
    }
    m_queue.append({bytes, to});
    if (m_queue.size() == 1)
        handOn();
}

void LinePacer::handOn()
{
    // One write a packet rather than one a millisecond: many simulated
    // devices share the machine with the program they answer.
    const qint64 carried = m_lineClock.nsecsElapsed() / 1000 * m_baud / 10 / 1000000;
    while (!m_queue.isEmpty()) {
        Queued &head = m_queue.first();
        const qsizetype size = qMin(head.bytes.size(), packetBytes);
        if (m_bytesHandedOn + size > carried)
            break;
        const QByteArray bytes = head.bytes.left(size);
        QObject *to = head.to;
        head.bytes.remove(0, size);
        if (head.bytes.isEmpty())
            m_queue.removeFirst();
        m_bytesHandedOn += size;
        emit piece(bytes, to);
    }
    if (m_queue.isEmpty())
        return;
    // Awake again when the next packet's last byte is through.
    const qint64 end = m_bytesHandedOn + qMin(m_queue.first().bytes.size(), packetBytes);
    const qint64 dueUs = end * 10 * 1000000 / m_baud + 1;
    const qint64 waitUs = qMax<qint64>(0, dueUs - m_lineClock.nsecsElapsed() / 1000);
    m_timer.start(int((waitUs + 999) / 1000));
}
