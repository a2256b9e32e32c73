#include "link/DeviceLink.h"

DeviceLink::DeviceLink()
    : m_pump([this] { return m_channel.isOpen(); }, [this](QByteArray *bytes) { return m_channel.pollBytes(bytes); })
{
}
