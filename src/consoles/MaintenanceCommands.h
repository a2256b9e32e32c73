#pragma once

#include "protocol/ResultTexts.h"

#include <QString>

#include <functional>

class DeviceProtocol;
class Reporter;
struct RunState;

// The maintenance menu: factory defaults and device reset, each confirmed
// through Reporter::ask. Results are ReplyStatus values; a refused
// confirmation sends nothing and gives 1; no open channel gives PortClosed,
// a busy device ChannelBusy, and neither shows more than its notice.
class MaintenanceCommands
{
public:
    static constexpr int Cancelled = 1;

    MaintenanceCommands(DeviceProtocol &protocol, Reporter &reporter, RunState &state)
        : m_protocol(protocol), m_reporter(reporter), m_state(state)
    {
    }
    int restoreDefaults();
    int resetDevice();
    // Called once either went out: the values the device reported before,
    // and the list it served, may no longer be what it holds.
    std::function<void()> deviceValuesChanged;

private:
    // Channel test, the confirmation captioned "提示", the command, and its
    // result text in the panel and the log (nothing after Cancel).
    int confirmed(const QString &question, Operation operation, const std::function<int()> &command);
    DeviceProtocol &m_protocol;
    Reporter &m_reporter;
    RunState &m_state;
};
