/*
 * Connects the receive pump to the channel: the pump polls only while some path is open, and each
 * dataArrived signal wakes it.
 */
#include "link/DeviceLink.h"

DeviceLink::DeviceLink()
    : m_pump([this] { return m_channel.isOpen(); }, [this](QByteArray *bytes) { return m_channel.pollBytes(bytes); })
{
    connect(&m_channel, &DeviceChannel::dataArrived, &m_pump, &ReceivePump::wake);
}

void DeviceLink::setCounters(quint32 received, quint32 sent)
{
    m_receivedByteCount = received;
    m_sentByteCount = sent;
    emit countersChanged();
}
