#pragma once

#include "link/DeviceChannel.h"
#include "link/OperationRunner.h"
#include "link/ReceivePump.h"

// The path to the device as the operations use it: the channel, the pump
// that collects what the device sends on its own, the one-operation-at-a-
// time runner, and the transparent test's traffic counters.
class DeviceLink
{
public:
    DeviceLink();
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    DeviceChannel &channel() { return m_channel; }
    const DeviceChannel &channel() const { return m_channel; }
    ReceivePump &pump() { return m_pump; }
    OperationRunner &operations() { return m_operations; }

    quint32 sentByteCount() const { return m_sentByteCount; }
    quint32 receivedByteCount() const { return m_receivedByteCount; }
    void addSentBytes(quint32 n) { m_sentByteCount += n; }
    void addReceivedBytes(quint32 n) { m_receivedByteCount += n; }
    void resetCounters() { m_sentByteCount = m_receivedByteCount = 0; }

private:
    DeviceChannel m_channel;
    OperationRunner m_operations;
    ReceivePump m_pump;
    quint32 m_sentByteCount = 0;
    quint32 m_receivedByteCount = 0;
};
