/*
 * Relays Modbus RTU bytes between the program's pseudo-terminal and the slave's, driven by a 1 ms
 * precise timer that start runs only after the slave prints "ready". On each tick, relay drains
 * both masters, and a side's bytes count as one message once that side has been quiet for 3 ms.
 * Requests are recorded and queued for the slave; replies pass through withFaults and are queued
 * for the program after delayMs. schedule stamps each queued chunk with a due time on m_clock, and
 * release writes whatever is due, in order.
 */
#include "ModbusPeer.h"

#include "link/HexCodec.h"

#include <QCoreApplication>

namespace {

// Bytes written at once by one side arrive together; a pause this long
// ends what one side sent.
constexpr qint64 kBurstEndMs = 3;

} // namespace

ModbusPeer::ModbusPeer()
{
    m_clock.start();
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(1);
    connect(&m_tick, &QTimer::timeout, this, &ModbusPeer::relay);
}

ModbusPeer::~ModbusPeer()
{
    m_tick.stop();
    m_slave.kill();
    m_slave.waitForFinished(2000);
}

bool ModbusPeer::start(Slave slave, const QStringList &options)
{
    if (!m_program.isValid() || !m_device.isValid())
        return false;
    if (slave == Slave::Libmodbus)
        m_slave.start(QStringLiteral(MODBUS_SLAVE_PATH), QStringList{m_device.slavePath()} + options);
    else
        m_slave.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{QStringLiteral(PYMODBUS_SLAVE_PATH), m_device.slavePath()} + options);
    m_slave.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The slave's first line must be exactly "ready" within 10 s; until then the timer stays off,
    // so no bytes are relayed before the slave listens.
    if (!m_slave.waitForReadyRead(10000) || m_slave.readLine().trimmed() != "ready")
        return false;
    m_tick.start();
    return true;
}

int ModbusPeer::writesSent() const
{
    int writes = 0;
    // Byte 1 of an RTU frame is the function code, and 0x10 is Write Multiple Registers; reads()
    // counts every other request, short ones included.
    for (const QByteArray &r : m_requests)
        writes += r.size() > 1 && uchar(r[1]) == 0x10;
    return writes;
}

QByteArray ModbusPeer::withFaults(QByteArray reply) const
{
    // The address is rewritten, the old two CRC bytes are dropped and a fresh CRC is appended, so
    // the frame stays valid: 01 03 02 00 05 CRC with answerAs 5 becomes 05 03 02 00 05 plus a new
    // CRC.
    if (faults.answerAs > 0 && reply.size() > 2) {
        reply[0] = char(faults.answerAs);
        reply = reply.left(reply.size() - 2);
        reply += hex::modbusCrcBytes(reply);
    }
    // The flip happens after the CRC repair, so the flipped byte makes the CRC fail.
    if (faults.flipByte >= 0 && faults.flipByte < reply.size())
        reply[faults.flipByte] = char(reply[faults.flipByte] ^ 0x01);
    reply += faults.trailing;
    // With no gap, both copies go out back to back in one burst; with a gap, relay schedules the
    // second copy itself.
    return faults.twice && faults.twiceAfterMs <= 0 ? reply + reply : reply;
}

void ModbusPeer::schedule(std::deque<Pending> &queue, const QByteArray &bytes, qint64 from)
{
    // Each direction keeps its own line-free time, so a paced burst queues behind bytes already on
    // that line.
    qint64 &lineFree = &queue == &m_toSlave ? m_lineFreeToSlave : m_lineFreeToProgram;
    if (faults.paceBaud <= 0) {
        queue.push_back({from, bytes});
        return;
    }
    // Each byte is handed on once its last bit would have crossed the line.
    const double byteMs = 10.0 * 1000 / faults.paceBaud;
    double at = double(qMax(from, lineFree));
    for (const char byte : bytes) {
        at += byteMs;
        queue.push_back({qint64(at + 0.5), QByteArray(1, byte)});
    }
    lineFree = qint64(at + 0.5);
}

void ModbusPeer::release(std::deque<Pending> &queue, PtyPair &to)
{
    const qint64 now = m_clock.elapsed();
    QByteArray due;
    // Everything due is sent in one write, oldest first.
    while (!queue.empty() && queue.front().due <= now) {
        due += queue.front().bytes;
        queue.pop_front();
    }
    if (!due.isEmpty())
        to.write(due);
}

void ModbusPeer::relay()
{
    const qint64 now = m_clock.elapsed();
    if (const QByteArray in = m_program.readAvailable(); !in.isEmpty()) {
        m_fromProgram += in;
        m_programAt = now;
    }
    if (const QByteArray in = m_device.readAvailable(); !in.isEmpty()) {
        m_fromSlave += in;
        m_slaveAt = now;
    }
    if (!m_fromProgram.isEmpty() && now - m_programAt >= kBurstEndMs) {
        m_requests << m_fromProgram;
        schedule(m_toSlave, m_fromProgram, now);
        m_fromProgram.clear();
    }
    if (!m_fromSlave.isEmpty() && now - m_slaveAt >= kBurstEndMs) {
        const QByteArray reply = withFaults(m_fromSlave);
        schedule(m_toProgram, reply, now + faults.delayMs);
        // The second copy's time is counted from this burst, not from the first copy.
        if (faults.twice && faults.twiceAfterMs > 0)
            schedule(m_toProgram, reply, now + faults.delayMs + faults.twiceAfterMs);
        m_fromSlave.clear();
    }
    release(m_toSlave, m_device);
    release(m_toProgram, m_program);
}
