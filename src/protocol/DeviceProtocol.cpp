#include "protocol/DeviceProtocol.h"

#include "link/HexCodec.h"
#include "link/TrafficText.h"
#include "session/Session.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

DeviceProtocol::DeviceProtocol(Session &session) : m_session(session), m_operations(session.operations()) {}

bool DeviceProtocol::scriptCode(const QString &name, quint16 *code)
{
    const ScriptResult r = m_session.script().getCmd(name);
    if (!r.ok) {
        m_session.reportScriptError(r.error);
        return false;
    }
    *code = hex::commandCodeFromText(r.text);
    return true;
}

bool DeviceProtocol::buildCommandFrame(quint16 code, const QByteArray &data, QByteArray *out)
{
    const ScriptResult r = m_session.script().evaluate(QStringLiteral("PrevCmd();"));
    if (!r.ok) {
        m_session.reportScriptError(r.error);
        return false;
    }
    m_framePrefix = hex::hexTextToBytes(r.text);
    *out = frame::build(m_framePrefix, code, data, m_session.checksumMask);
    return true;
}

void DeviceProtocol::noteReplyOverdue()
{
    m_replyOverdue = true;
}

void DeviceProtocol::clearLine()
{
    const QByteArray stale = m_session.channel().drainInput();
    if (!stale.isEmpty())
        m_session.pump().deliver(stale);
}

void DeviceProtocol::settleLine(int stepMs, int quietSteps, int maxSteps)
{
    DeviceChannel &channel = m_session.channel();
    int quiet = 0;
    OperationYield yield(m_operations);
    for (int step = 0; quiet < quietSteps && step < maxSteps && !m_session.shutdownRequested; ++step) {
        QEventLoop pause;
        QTimer::singleShot(stepMs, &pause, &QEventLoop::quit);
        pause.exec();
        const QByteArray late = channel.drainInput();
        quiet = late.isEmpty() ? quiet + 1 : 0;
        if (!late.isEmpty())
            m_session.pump().deliver(late);
    }
}

bool DeviceProtocol::send(const QByteArray &bytes)
{
    // The reply to the last command did not come in time, so it may still
    // come: it must not pass for the reply to this one. The line must have
    // been quiet for the quiet gap first (a device that never stops is given
    // up on after a while).
    if (m_replyOverdue) {
        const int gap = timeouts.continuationPolls + 1;
        settleLine(10, gap, 20 * gap);
        m_replyOverdue = false;
    }
    clearLine();
    return m_session.channel().sendBytes(bytes);
}

bool DeviceProtocol::transmit(const QByteArray &frame)
{
    if (!frame::fitsLengthField(frame) || !send(frame))
        return false;
    if (m_session.accessLevel == 1)
        emit m_session.logLine(traffictext::downTrace(frame));
    return true;
}

int DeviceProtocol::graceMs() const
{
    const DeviceChannel &channel = m_session.channel();
    // Ten bits a character (start, eight data, stop) is near enough.
    const int characters = channel.isSerialOpen() ? (3 * 10 * 1000 + channel.serialBaudRate() - 1) / channel.serialBaudRate() : 0;
    return qMax(timeouts.minGraceMs, characters);
}

QByteArray DeviceProtocol::waitForReply(int timeoutMs, ReplyEnd end)
{
    DeviceOperation op(m_operations);
    if (!op)
        return {};
    ReceivePump &pump = m_session.pump();
    DeviceChannel &channel = m_session.channel();
    pump.hold();

    const bool framed = end == ReplyEnd::WholeFrame && timeouts.completeWhenWhole;
    const bool mask = m_session.checksumMask;
    QByteArray reply, bytes;
    const int firstByteSteps = timeoutMs / 10;
    int steps = 0;
    // The quiet gap is measured on the clock, not by counting polls: a
    // loaded machine that runs the 10 ms polls late must not stretch it
    // (and join a reply with the next one).
    QElapsedTimer sinceLastByte;
    const qint64 quietGapMs = qint64(timeouts.continuationPolls + 1) * 10;
    bool collecting = false;
    QEventLoop loop;
    QTimer step;
    step.setInterval(10);
    QElapsedTimer collected;
    QTimer grace;
    grace.setSingleShot(true);
    grace.setTimerType(Qt::PreciseTimer);
    grace.setInterval(graceMs());
    // Takes in what has arrived; false when nothing had. A whole frame with
    // nothing before or after it is the reply once the grace has passed
    // without another byte; anything else waits for the quiet gap.
    auto take = [&] {
        if (!channel.pollBytes(&bytes))
            return false;
        reply += bytes;
        sinceLastByte.start();
        if (!collecting)
            collected.start();
        collecting = true;
        if (framed && frame::isWhole(reply, mask))
            grace.start();
        else
            grace.stop();
        return true;
    };
    // One step every 10 ms: first until a byte arrives or the steps run out,
    // then until the line has been quiet for more than `continuationPolls`
    // consecutive steps.
    auto tick = [&] {
        if (m_session.shutdownRequested) {
            loop.quit();
            return;
        }
        if (!collecting) {
            if (steps >= firstByteSteps) {
                loop.quit();
                return;
            }
            ++steps;
            take();
            return;
        }
        if (!take() && sinceLastByte.elapsed() >= quietGapMs)
            loop.quit();
        if ((timeouts.maxCollectMs > 0 && collected.elapsed() > timeouts.maxCollectMs)
            || reply.size() >= timeouts.maxReplyBytes)
            loop.quit();
    };
    QObject::connect(&step, &QTimer::timeout, &loop, tick);
    // Bytes are taken as they come, so a whole reply is seen at once.
    QObject::connect(&channel, &DeviceChannel::dataArrived, &loop, [&] {
        take();
        if (reply.size() >= timeouts.maxReplyBytes)
            loop.quit();
    });
    QObject::connect(&grace, &QTimer::timeout, &loop, [&] {
        if (!take())
            loop.quit();
    });
    tick(); // the first poll does not wait
    if (!m_session.shutdownRequested && (collecting || steps < firstByteSteps)) {
        OperationYield yield(m_operations);
        step.start();
        loop.exec();
        step.stop();
    }

    if (!reply.isEmpty()) {
        const QString trace = traffictext::upTrace(reply);
        emit m_session.logLine(trace);
        emit m_session.replyTraced(trace);
    }
    m_replyOverdue = reply.isEmpty() && !m_session.shutdownRequested;
    pump.release();
    return reply;
}

bool DeviceProtocol::sendRaw(const QByteArray &bytes)
{
    // Raw data are no frame: no length field limits them.
    DeviceOperation op(m_operations);
    if (!op || !send(bytes))
        return false;
    if (m_session.accessLevel == 1)
        emit m_session.logLine(traffictext::downTrace(bytes));
    return true;
}

int DeviceProtocol::exchangeAck(quint16 code, const QByteArray &data)
{
    QByteArray f;
    if (!buildCommandFrame(code, data, &f))
        return ScriptFailed;
    transmit(f);
    return frame::checkAcknowledge(waitForReply(timeouts.acknowledge), int(m_framePrefix.size()),
                                   m_session.checksumMask);
}

QByteArray DeviceProtocol::exchangeData(quint16 code, bool afterPrefix)
{
    QByteArray f;
    if (!buildCommandFrame(code, {}, &f))
        return {};
    transmit(f);
    // Taken at fixed offsets, so only a reply to this very command counts:
    // a refusal or an acknowledgement read as data would pass for an answer.
    // The version reply echoes the prefix, the IMEI and clock replies do not.
    QByteArray data;
    frame::dataReply(waitForReply(timeouts.acknowledge), code, afterPrefix ? int(m_framePrefix.size()) : 0,
                     m_session.checksumMask, &data);
    return data;
}

int DeviceProtocol::exchangeByte(quint16 code, quint16 replyCode, int timeoutMs, const QString &wrongCodeText)
{
    QByteArray f;
    if (!buildCommandFrame(code, {}, &f))
        return ScriptFailed;
    transmit(f);
    const int result = frame::readReplyByte(waitForReply(timeoutMs), replyCode, m_session.checksumMask);
    if (result == WrongReplyCode) {
        m_session.showResult(wrongCodeText);
        emit m_session.logLine(wrongCodeText);
    }
    return result;
}

int DeviceProtocol::scriptedAck(const QString &name, const QByteArray &data)
{
    DeviceOperation op(m_operations);
    if (!op)
        return ChannelBusy;
    quint16 code;
    if (!scriptCode(name, &code))
        return ScriptFailed;
    return exchangeAck(code, data);
}

int DeviceProtocol::scriptedByte(const QString &name, quint16 replyCode, int timeoutMs, const QString &wrongCodeText)
{
    DeviceOperation op(m_operations);
    if (!op)
        return ChannelBusy;
    quint16 code;
    if (!scriptCode(name, &code))
        return ScriptFailed;
    return exchangeByte(code, replyCode, timeoutMs, wrongCodeText);
}

int DeviceProtocol::readDeviceStatus()
{
    return scriptedByte(QStringLiteral("CMD_GETSTATUS"), 0xE004, timeouts.acknowledge,
                        QStringLiteral("[状态读取失败，返回数据包命令字非法！]"));
}

int DeviceProtocol::setDeviceStatus(int state)
{
    return scriptedAck(QStringLiteral("CMD_SETSTATUS"), QByteArray(1, char(state)));
}

int DeviceProtocol::readSignalQuality()
{
    return scriptedByte(QStringLiteral("CMD_GETCSQ"), 0xE023, timeouts.signalQuality,
                        QStringLiteral("[信号读取失败，返回数据包命令字非法！]"));
}

int DeviceProtocol::resetDevice()
{
    return scriptedAck(QStringLiteral("CMD_RESET"), {});
}

QByteArray DeviceProtocol::readVersion()
{
    DeviceOperation op(m_operations);
    quint16 code;
    if (!op || !scriptCode(QStringLiteral("CMD_GETDTUVER"), &code))
        return {};
    return exchangeData(code, true);
}

QByteArray DeviceProtocol::readImei()
{
    DeviceOperation op(m_operations);
    if (!op)
        return {};
    return exchangeData(0xE025, false);
}

QByteArray DeviceProtocol::readDeviceClock()
{
    DeviceOperation op(m_operations);
    if (!op)
        return {};
    return exchangeData(m_session.altCodeFamily ? 0x700E : 0xE00E, false);
}

QString DeviceProtocol::clockText(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second());
}

int DeviceProtocol::setDeviceClock(const QDateTime &now)
{
    DeviceOperation op(m_operations);
    if (!op)
        return ChannelBusy;
    const QString text = clockText(now);
    emit m_session.controlDialogueLine(QStringLiteral("设置设备时钟=") + text);
    return exchangeAck(m_session.altCodeFamily ? 0x700D : 0xE00D, text.toLatin1());
}

QByteArray DeviceProtocol::requestParameter(const QByteArray &numbers, int *status)
{
    auto report = [status](int s) {
        if (status)
            *status = s;
    };
    DeviceOperation op(m_operations);
    if (!op) {
        report(ChannelBusy);
        return {};
    }
    quint16 code;
    if (!scriptCode(QStringLiteral("CMD_GETPARAM"), &code)) {
        report(ScriptFailed);
        return {};
    }
    if (m_session.activeChannel > 0 && m_session.altCodeFamily)
        code = 0x7000;
    QByteArray f;
    if (!buildCommandFrame(code, numbers, &f)) {
        report(ScriptFailed);
        return {};
    }
    if (!frame::fitsLengthField(f)) {
        // Its 16-bit length field would wrap: the device would read another
        // request than the one meant.
        emit m_session.inform(QStringLiteral("读取请求过长：%1 个参数号超出一帧的长度").arg(numbers.size() / 2));
        report(ScriptFailed);
        return {};
    }
    transmit(f);
    const QByteArray reply = waitForReply(timeouts.acknowledge);
    report(reply.isEmpty() ? NoReply : Ok);
    return reply;
}

void DeviceProtocol::selectChannel(int channel)
{
    if (!m_session.interfaceListShown || channel == m_session.activeChannel)
        return;
    DeviceOperation op(m_operations);
    if (!op)
        return;
    m_session.activeChannel = channel;
    // Over the TCP maintenance link the device serves one set; only the
    // serial line switches.
    if (m_session.channel().isSerialOpen())
        exchangeAck(0xE050, QByteArray(1, char(channel)));
}

int DeviceProtocol::switchWorkMode(int mode, bool always)
{
    if (mode == m_session.receiveRoute && !always)
        return Ok;
    if (!m_session.channel().isSerialOpen())
        return PortClosed;
    DeviceOperation op(m_operations);
    if (!op)
        return ChannelBusy;
    const QByteArray payload = QByteArray(1, char(mode)) + QByteArray(WorkModePassPhrase);
    int status = NoReply;
    for (int attempt = 0; attempt < WorkModeAttempts && !m_session.shutdownRequested; ++attempt) {
        QByteArray f;
        if (!buildCommandFrame(0xE022, payload, &f))
            return ScriptFailed;
        // A late answer to the attempt before is an answer to the same
        // switch: no need to wait it out.
        m_replyOverdue = false;
        transmit(f);
        status = frame::checkWorkModeAcknowledge(waitForReply(timeouts.workMode), m_session.checksumMask);
        if (status == Ok)
            break;
    }
    QString text;
    switch (status) {
    case Ok:
        text = QStringLiteral("[工作模式切换成功]");
        m_session.receiveRoute = mode;
        break;
    case Refused: text = QStringLiteral("[工作模式切换失败]"); break;
    case NoReply: text = QStringLiteral("[工作模式切换失败，设备无响应！]"); break;
    case BadReply: text = QStringLiteral("[工作模式切换失败，非法的返回串！]"); break;
    default: text = QStringLiteral("[工作模式切换失败，返回帧校验错误！]"); break;
    }
    m_session.showResult(text);
    emit m_session.logLine(text);
    return status;
}

int DeviceProtocol::sendParameterCommand(quint16 code, const QByteArray &data)
{
    DeviceOperation op(m_operations);
    if (!op)
        return ChannelBusy;
    return exchangeAck(code, data);
}

int DeviceProtocol::restoreDefaults()
{
    return scriptedAck(QStringLiteral("CMD_SETDEFAULT"), {});
}

int DeviceProtocol::writeParameter(const QString &number, const QString &value)
{
    Q_UNUSED(value) // the bytes sent are the row's own, read again here
    DeviceOperation op(m_operations);
    if (!op)
        return ChannelBusy;
    m_session.showResult(QStringLiteral("正在设置，请稍候..."));
    const quint16 code = quint16(hex::hexToInt(number) & 0xFFFF);

    // The interface list decides when the device serves channel 0, even if
    // the main list has the same number.
    ParameterTable *table = nullptr;
    int rowIndex = -1;
    if (m_session.activeChannel == m_session.mainChannel) {
        table = &m_session.mainList;
        rowIndex = table->findRowFromSecond(number);
    }
    if (m_session.activeChannel == 0) {
        table = &m_session.interfaceList;
        rowIndex = table->findRowFromSecond(number);
    }

    int result;
    if (rowIndex < 0) {
        result = NoSuchRow;
    } else {
        const ParameterRow &row = table->row(rowIndex);
        emit m_session.logLine(QStringLiteral("设置参数：") + row.name + QLatin1Char('=')
                               + (row.valueText.isEmpty() ? QStringLiteral("(空)") : row.valueText));
        result = exchangeAck(code, hex::hexTextToBytes(row.hexDigits()));
    }

    QString text;
    switch (result) {
    case Ok: text = QStringLiteral("[参数设置成功]"); break;
    case Refused: text = QStringLiteral("[参数设置失败]"); break;
    case NoReply: text = QStringLiteral("[参数设置失败，设备无响应！]"); break;
    case BadReply: text = QStringLiteral("[参数设置失败，输入了非法内容！]"); break;
    case BadChecksum: text = QStringLiteral("[参数设置失败，返回帧校验错误！]"); break;
    case NoSuchRow: text = QStringLiteral("[参数设置失败，参数错误！]"); break;
    default: text = QStringLiteral("[参数设置失败]"); break;
    }
    m_session.showResult(text);
    emit m_session.logLine(text);
    return result;
}
