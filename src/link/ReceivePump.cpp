#include "link/ReceivePump.h"

ReceivePump::ReceivePump(IsOpenFn isOpen, PollFn poll, ClockFn clock, QObject *parent)
    : QObject(parent), m_isOpen(std::move(isOpen)), m_poll(std::move(poll)), m_clock(std::move(clock))
{
    m_ownClock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReceivePump::tick);
    // Bytes may wait on a channel opened before the pump.
    collect();
}

qint64 ReceivePump::now() const
{
    return m_clock ? m_clock() : m_ownClock.elapsed();
}

void ReceivePump::setEnabled(bool on)
{
    m_enabled = on;
    if (on)
        collect();
    else
        m_timer.stop();
}

void ReceivePump::hold()
{
    // Whatever was collected so far is complete: the bytes that follow
    // belong to the exchange that holds the pump.
    flush();
    ++m_holds;
    m_timer.stop();
}

void ReceivePump::release()
{
    if (m_holds > 0)
        --m_holds;
    // What came during the hold and the exchange left has woken nobody: the
    // next tick takes it. Not taken now, so that what the exchange hands on
    // as late bytes (deliver) keeps its place before it.
    collect();
}

void ReceivePump::wake()
{
    // Taken at once: the pause that ends a batch counts from the last bytes.
    // Left for the next tick, a burst would be taken up to an interval late,
    // and a burst that followed within two intervals would join it.
    if (isRunning() && m_isOpen())
        take();
}

bool ReceivePump::take()
{
    QByteArray bytes;
    if (!m_poll(&bytes))
        return false;
    m_batch += bytes;
    if (m_batch.size() >= MaxBatchBytes)
        flush();
    scheduleTick();
    return true;
}

void ReceivePump::collect()
{
    if (isRunning() && !m_timer.isActive())
        scheduleTick();
}

void ReceivePump::scheduleTick()
{
    m_tickDue = now() + m_intervalMs;
    // A timer already running is not restarted under a stream of wakes: its
    // tick comes early and waits for the rest.
    if (isRunning() && !m_timer.isActive())
        m_timer.start(m_intervalMs);
}

void ReceivePump::tick()
{
    if (!m_isOpen()) {
        flush();
        m_timer.stop();
        return;
    }
    if (const qint64 early = m_tickDue - now(); early > 0) {
        if (isRunning())
            m_timer.start(int(early));
        return;
    }
    if (take())
        return; // bytes nobody announced: the batch goes on
    flush();
    m_timer.stop(); // quiet: the next bytes wake the pump
    emit idleTick();
}

void ReceivePump::deliver(const QByteArray &lateBytes)
{
    m_batch += lateBytes;
    flush();
}

void ReceivePump::finish()
{
    if (m_isOpen())
        take();
    flush();
    m_timer.stop();
}

void ReceivePump::flush()
{
    if (m_batch.isEmpty())
        return;
    const QByteArray batch = m_batch;
    m_batch.clear();
    emit batchReceived(batch);
}
