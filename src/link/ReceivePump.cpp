#include "link/ReceivePump.h"

ReceivePump::ReceivePump(IsOpenFn isOpen, PollFn poll, QObject *parent)
    : QObject(parent), m_isOpen(std::move(isOpen)), m_poll(std::move(poll))
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &ReceivePump::tick);
    // Bytes may wait on a channel opened before the pump.
    collect();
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
    // What came during the hold and the exchange left has woken nobody.
    collect();
}

void ReceivePump::wake()
{
    collect();
}

void ReceivePump::collect()
{
    if (isRunning() && !m_timer.isActive())
        m_timer.start();
}

void ReceivePump::tick()
{
    if (!m_isOpen()) {
        flush();
        m_timer.stop();
        return;
    }
    QByteArray bytes;
    if (m_poll(&bytes)) {
        m_batch += bytes;
        if (m_batch.size() >= MaxBatchBytes)
            flush();
        collect(); // keep collecting at the next tick
        return;
    }
    flush();
    m_timer.stop(); // quiet: the next bytes wake the pump
    emit idleTick();
}

void ReceivePump::deliver(const QByteArray &lateBytes)
{
    m_batch += lateBytes;
    flush();
}

void ReceivePump::flush()
{
    if (m_batch.isEmpty())
        return;
    const QByteArray batch = m_batch;
    m_batch.clear();
    emit batchReceived(batch);
}
