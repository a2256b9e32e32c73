#include "consoles/ControlConsole.h"

#include "link/GbkText.h"
#include "session/Session.h"

namespace {

// The result texts of an acknowledged operation: the operation's name and
// the tail for each failure.
QString ackText(const QString &operation, int result, const QString &badReplyTail)
{
    switch (result) {
    case Ok: return QStringLiteral("[%1成功]").arg(operation);
    case Refused: return QStringLiteral("[%1失败]").arg(operation);
    case NoReply: return QStringLiteral("[%1失败，设备无响应！]").arg(operation);
    case BadReply: return QStringLiteral("[%1失败，%2]").arg(operation, badReplyTail);
    case BadChecksum: return QStringLiteral("[%1失败，返回帧校验错误！]").arg(operation);
    default: return {};
    }
}

} // namespace

void ControlConsole::say(const QString &line)
{
    emit m_session.controlDialogueLine(line);
}

QString ControlConsole::stateLine(int result)
{
    switch (result) {
    case 0: return QStringLiteral("DTU状态=0,睡眠状态");
    case 1: return QStringLiteral("DTU状态=1,未注册状态");
    case 2: return QStringLiteral("DTU状态=2,待机状态");
    case 3: return QStringLiteral("DTU状态=3,PPP拨号状态");
    case 4: return QStringLiteral("DTU状态=4,在线状态，未登录到数据中心");
    case 5: return QStringLiteral("DTU状态=5,在线状态，已登录到数据中心");
    case Refused: return QStringLiteral("DTU状态读取失败");
    case NoReply: return QStringLiteral("DTU状态读取失败，设备无响应！");
    case BadReply: return QStringLiteral("DTU状态读取失败，参数错误！");
    case BadChecksum: return QStringLiteral("DTU状态读取失败，返回帧校验错误！");
    default: return {};
    }
}

int ControlConsole::stateCodeFromEntry(const QString &entry)
{
    bool ok = false;
    const int code = entry.section(QLatin1Char('-'), 0, 0).toInt(&ok);
    return ok && entry.contains(QLatin1Char('-')) ? code : -1;
}

bool ControlConsole::readState()
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    const int result = m_session.protocol().readDeviceStatus();
    const QString line = stateLine(result);
    if (!line.isEmpty())
        say(line);
    return result >= 0;
}

bool ControlConsole::setState(int code)
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    const int result = m_session.protocol().setDeviceStatus(code);
    if (result == ScriptFailed)
        return false;
    const QString text = ackText(QStringLiteral("状态设置"), result, QStringLiteral("参数错误！"));
    if (!text.isEmpty())
        m_session.showResult(text);
    m_session.logResultPanel();
    return result == Ok;
}

bool ControlConsole::readSignal()
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    const int result = m_session.protocol().readSignalQuality();
    say(result < 0 ? QStringLiteral("信号读取失败") : QStringLiteral("DTU CSQ=%1").arg(result));
    return result >= 0;
}

bool ControlConsole::reportText(const QByteArray &bytes, const QString &name, const QString &failure)
{
    const QString text = gbk::decode(bytes);
    if (text.isEmpty())
        say(failure);
    say(name + text); // also after a failure, with nothing after "="
    return !text.isEmpty();
}

bool ControlConsole::readVersion()
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    return reportText(m_session.protocol().readVersion(), QStringLiteral("DTU版本号="),
                      QStringLiteral("DTU版本号读取失败"));
}

bool ControlConsole::readImei()
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    return reportText(m_session.protocol().readImei(), QStringLiteral("IMEI="), QStringLiteral("IMEI读取失败"));
}

bool ControlConsole::readVersionAndImei()
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    const bool version = readVersion();
    return readImei() && version;
}

bool ControlConsole::readClock()
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    const QString text = gbk::decode(m_session.protocol().readDeviceClock());
    m_session.showResult(text.isEmpty() ? QStringLiteral("设备时钟读取失败") : QStringLiteral("设备时钟读取成功"));
    say(m_session.resultPanelText);
    say(text);
    return !text.isEmpty();
}

bool ControlConsole::setClock()
{
    DeviceOperation op(m_session.operations());
    if (!op)
        return false;
    const int result = m_session.protocol().setDeviceClock();
    if (result == ScriptFailed)
        return false;
    const QString text = ackText(QStringLiteral("设备时钟设置"), result, QStringLiteral("参数错误！"));
    if (!text.isEmpty())
        m_session.showResult(text);
    say(m_session.resultPanelText);
    return result == Ok;
}

int MaintenanceCommands::confirmed(const QString &question, const QString &operation,
                                   const std::function<int()> &command)
{
    if (!m_session.requireOpenChannel())
        return PortClosed;
    // Held from the question on, so nothing else starts while the user
    // decides.
    DeviceOperation op(m_session.operations());
    if (!op)
        return ChannelBusy;
    int result = Cancelled;
    if (m_session.confirm(QStringLiteral("提示"), question)) {
        result = command();
        if (result == ScriptFailed)
            return result; // nothing was sent: the script's message says why
        // A malformed reply has no text of its own in the menu's set; it
        // follows the pattern of the others.
        const QString text = ackText(operation, result, QStringLiteral("非法的返回串！"));
        if (!text.isEmpty())
            m_session.showResult(text);
    }
    // Also after Cancel: the panel's text is logged again.
    m_session.logResultPanel();
    return result;
}

int MaintenanceCommands::restoreDefaults()
{
    return confirmed(QStringLiteral("真的要恢复出厂默认设置吗？"), QStringLiteral("参数设置"),
                     [this] { return m_session.protocol().restoreDefaults(); });
}

int MaintenanceCommands::resetDevice()
{
    const int result = confirmed(QStringLiteral("真的要复位设备吗？"), QStringLiteral("复位设备"),
                                 [this] { return m_session.protocol().resetDevice(); });
    if (result != PortClosed && result != ChannelBusy && result != ScriptFailed)
        m_session.receiveRoute = 0; // after OK and after Cancel
    return result;
}
