#pragma once

#include "link/DeviceChannel.h"
#include "link/OperationRunner.h"
#include "link/ReceivePump.h"

#include <QObject>

// The path to the device as the operations use it: the channel, the pump
// that collects what the device sends on its own (woken by the channel),
// the one-operation-at-a-time runner, and the transparent test's traffic
// counters.
class DeviceLink : public QObject
{
    Q_OBJECT
public:
    DeviceLink();

    DeviceChannel &channel() { return m_channel; }
    const DeviceChannel &channel() const { return m_channel; }
    ReceivePump &pump() { return m_pump; }
    OperationRunner &operations() { return m_operations; }

    quint32 sentByteCount() const { return m_sentByteCount; }
    quint32 receivedByteCount() const { return m_receivedByteCount; }
    void addSentBytes(quint32 n) { setCounters(m_receivedByteCount, m_sentByteCount + n); }
    void addReceivedBytes(quint32 n) { setCounters(m_receivedByteCount + n, m_sentByteCount); }
    void resetCounters() { setCounters(0, 0); }

signals:
    void countersChanged();

private:
    void setCounters(quint32 received, quint32 sent);

    DeviceChannel m_channel;
    OperationRunner m_operations;
    ReceivePump m_pump;
    quint32 m_sentByteCount = 0;
    quint32 m_receivedByteCount = 0;
};
