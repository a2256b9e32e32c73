#include "consoles/ControlConsole.h"

#include "link/GbkText.h"
#include "link/OperationRunner.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"

void ControlConsole::say(const QString &line)
{
    m_reporter.controlDialogue(line);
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
    // Another command's reply has been reported in the result panel.
    case WrongReplyCode: return {};
    default: return result < 0 ? resulttexts::text(Operation::StateRead, result) : QString();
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
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    const int result = m_protocol.readDeviceStatus();
    const QString line = stateLine(result);
    if (!line.isEmpty())
        say(line);
    return result >= 0;
}

bool ControlConsole::setState(int code)
{
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    const int result = m_protocol.setDeviceStatus(code);
    if (result == ScriptFailed)
        return false;
    m_reporter.reportResult(Operation::StateSet, result);
    return result == Ok;
}

bool ControlConsole::readSignal()
{
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    const int result = m_protocol.readSignalQuality();
    say(result < 0 ? resulttexts::text(Operation::SignalRead, NoReply) : QStringLiteral("DTU CSQ=%1").arg(result));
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
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    return reportText(m_protocol.readVersion(), QStringLiteral("DTU版本号="),
                      resulttexts::text(Operation::VersionRead, NoReply));
}

bool ControlConsole::readImei()
{
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    return reportText(m_protocol.readImei(), QStringLiteral("IMEI="), resulttexts::text(Operation::ImeiRead, NoReply));
}

bool ControlConsole::readVersionAndImei()
{
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    const bool version = readVersion();
    return readImei() && version;
}

bool ControlConsole::readClock()
{
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    const QString text = gbk::decode(m_protocol.readDeviceClock());
    m_reporter.showResult(Operation::ClockRead, text.isEmpty() ? NoReply : Ok);
    say(m_reporter.resultPanelText());
    say(text);
    return !text.isEmpty();
}

bool ControlConsole::setClock()
{
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    const int result = m_protocol.setDeviceClock();
    if (result == ScriptFailed)
        return false;
    m_reporter.showResult(Operation::ClockSet, result);
    say(m_reporter.resultPanelText());
    return result == Ok;
}
