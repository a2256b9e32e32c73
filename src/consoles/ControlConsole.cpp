/*
 * Runs the control console's actions, each as one device command whose integer result becomes
 * dialogue lines, result-panel text or both. Every public action tests for an open channel, then
 * builds a DeviceOperation guard that lives until the action returns; a false guard (device busy)
 * ends the action before anything is sent. Non-negative read results are values (a state code, a
 * signal quality), and negative ones are statuses worded through resulttexts. ScriptFailed ends an
 * action with no further output, since the script's own message has already been shown.
 */
#include "consoles/ControlConsole.h"

#include "link/GbkText.h"
#include "link/OperationRunner.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"

void ControlConsole::say(const QString &line)
{
    m_reporter.controlDialogue(line);
}

// Only codes 0 to 5 have their own line; any other non-negative result gives an empty line, so
// readState then shows nothing yet still returns true.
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
    // "12-x" gives section "12" and so 12; "7" parses but has no '-' and gives -1; "ab-x" fails to
    // parse and gives -1.
    const int code = entry.section(QLatin1Char('-'), 0, 0).toInt(&ok);
    return ok && entry.contains(QLatin1Char('-')) ? code : -1;
}

bool ControlConsole::readState()
{
    if (!m_protocol.requireOpenChannel())
        return false;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    m_reporter.clearResult(); // the panel must not speak of an earlier operation
    const int result = m_protocol.readDeviceStatus();
    const QString line = stateLine(result);
    if (!line.isEmpty())
        say(line);
    return result >= 0;
}

bool ControlConsole::setState(int code)
{
    if (!m_protocol.requireOpenChannel())
        return false;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    const int result = m_protocol.setDeviceStatus(code);
    // A failed script sent nothing, so no result is reported and the panel is left as it was.
    if (result == ScriptFailed)
        return false;
    m_reporter.reportResult(Operation::StateSet, result);
    return result == Ok;
}

bool ControlConsole::readSignal()
{
    if (!m_protocol.requireOpenChannel())
        return false;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    m_reporter.clearResult(); // the panel must not speak of an earlier operation
    const int result = m_protocol.readSignalQuality();
    if (result == ScriptFailed)
        return false; // the script's message is all there is to say
    if (result >= 0)
        say(QStringLiteral("DTU CSQ=%1").arg(result));
    else
        say(resulttexts::text(Operation::SignalRead, result == LineLost ? LineLost : NoReply));
    return result >= 0;
}

int ControlConsole::reportText(const QByteArray &bytes, int status, Operation operation, const QString &name)
{
    if (status == ScriptFailed)
        return status; // nothing was sent: the script's message says why
    const QString text = gbk::decode(bytes);
    if (status != Ok)
        say(resulttexts::text(operation, status));
    say(name + text); // also after a failure, with nothing after "="
    return status;
}

int ControlConsole::versionRead()
{
    int status = NoReply;
    const QByteArray version = m_protocol.readVersion(&status);
    return reportText(version, status, Operation::VersionRead, QStringLiteral("DTU版本号="));
}

int ControlConsole::imeiRead()
{
    int status = NoReply;
    const QByteArray imei = m_protocol.readImei(&status);
    return reportText(imei, status, Operation::ImeiRead, QStringLiteral("IMEI="));
}

bool ControlConsole::readVersion()
{
    if (!m_protocol.requireOpenChannel())
        return false;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    m_reporter.clearResult();
    return versionRead() == Ok;
}

bool ControlConsole::readImei()
{
    if (!m_protocol.requireOpenChannel())
        return false;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    m_reporter.clearResult();
    return imeiRead() == Ok;
}

bool ControlConsole::readVersionAndImei()
{
    if (!m_protocol.requireOpenChannel())
        return false;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    m_reporter.clearResult();
    // A script error or a lost line ends the action where it happened.
    const int version = versionRead();
    // Any other version failure, such as a refusal or no reply, still lets the IMEI be read, so
    // both lines appear; the action is true only when both reads are Ok.
    if (version == ScriptFailed || version == LineLost)
        return false;
    return imeiRead() == Ok && version == Ok;
}

bool ControlConsole::readClock()
{
    if (!m_protocol.requireOpenChannel())
        return false;
    DeviceOperation op(m_protocol.operations());
    if (!op)
        return false;
    int status = NoReply;
    const QString text = gbk::decode(m_protocol.readDeviceClock(&status));
    if (status == ScriptFailed)
        return false;
    // The panel is not cleared first, because showResult replaces its text; that text is then
    // repeated in the dialogue before the decoded clock, which is shown even after a failure.
    m_reporter.showResult(Operation::ClockRead, status);
    say(m_reporter.resultPanelText());
    say(text);
    return status == Ok;
}

bool ControlConsole::setClock()
{
    if (!m_protocol.requireOpenChannel())
        return false;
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
