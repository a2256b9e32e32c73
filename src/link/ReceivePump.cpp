#include "link/ReceivePump.h"

ReceivePump::ReceivePump(IsOpenFn isOpen, PollFn poll, QObject *parent)
    : QObject(parent), m_isOpen(std::move(isOpen)), m_poll(std::move(poll))
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &ReceivePump::tick);
    updateTimer();
}

void ReceivePump::setEnabled(bool on)
{
    m_enabled = on;
    updateTimer();
}

void ReceivePump::hold()
{
    // Whatever was collected so far is complete: the bytes that follow
    // belong to the exchange that holds the pump.
    flush();
    ++m_holds;
    updateTimer();
}

void ReceivePump::release()
{
    if (m_holds > 0)
        --m_holds;
    updateTimer();
}

void ReceivePump::updateTimer()
{
    const bool run = m_enabled && m_holds == 0;
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run && m_timer.isActive())
        m_timer.stop();
}

void ReceivePump::tick()
{
    if (!m_isOpen()) {
        flush();
        return;
    }
    QByteArray bytes;
    if (m_poll(&bytes)) {
        m_batch += bytes;
        if (m_batch.size() >= MaxBatchBytes)
            flush();
        return; // keep collecting at the next tick
    }
    flush();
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
