#include "consoles/MaintenanceCommands.h"

#include "link/OperationRunner.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"
#include "protocol/RunState.h"

int MaintenanceCommands::confirmed(const QString &question, Operation operation, const std::function<int()> &command)
{
    if (!m_protocol.requireOpenChannel())
        return PortClosed;
    // Held from the question on, so nothing else starts while the user
    // decides.
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return ChannelBusy;
    // Cancel reports nothing: the log never records an operation that did
    // not run.
    if (!m_reporter.confirm(QStringLiteral("提示"), question))
        return Cancelled;
    const int result = command();
    if (result == ScriptFailed)
        return result; // nothing was sent: the script's message says why
    m_reporter.reportResult(operation, result);
    // Sent is enough: an acknowledgement lost on its way back does not undo
    // a restart.
    if (deviceValuesChanged)
        deviceValuesChanged();
    return result;
}

int MaintenanceCommands::restoreDefaults()
{
    return confirmed(QStringLiteral("真的要恢复出厂默认设置吗？"), Operation::Defaults,
                     [this] { return m_protocol.restoreDefaults(); });
}

int MaintenanceCommands::resetDevice()
{
    const int result = confirmed(QStringLiteral("真的要复位设备吗？"), Operation::Reset,
                                 [this] { return m_protocol.resetDevice(); });
    if (result != PortClosed && result != ChannelBusy && result != ScriptFailed)
        m_state.receiveRoute = ReceiveRoute::Dialogue; // after OK and after Cancel
    return result;
}
