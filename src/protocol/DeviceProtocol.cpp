#include "protocol/DeviceProtocol.h"

#include "link/HexCodec.h"
#include "link/TrafficText.h"
#include "link/DeviceLink.h"
#include "protocol/Reporter.h"
#include "protocol/RunState.h"
#include "script/ScriptHost.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

DeviceProtocol::DeviceProtocol(DeviceLink &link, ScriptHost &script, RunState &state, Reporter &reporter)
    : m_link(link), m_script(script), m_state(state), m_reporter(reporter), m_operations(link.operations())
{
}

bool DeviceProtocol::requireOpenChannel()
{
    if (m_link.channel().isOpen())
        return true;
    m_reporter.tellUser(Reporter::noChannelText());
    return false;
}

bool DeviceProtocol::scriptCode(const QString &name, quint16 *code)
{
    const ScriptResult r = m_script.getCmd(name);
    if (!r.ok) {
        m_reporter.reportScriptError(r.error);
        return false;
    }
    *code = hex::commandCodeFromText(r.text);
    return true;
}

bool DeviceProtocol::buildCommandFrame(quint16 code, const QByteArray &data, QByteArray *out)
{
    const ScriptResult r = m_script.evaluate(QStringLiteral("PrevCmd();"));
    if (!r.ok) {
        m_reporter.reportScriptError(r.error);
        return false;
    }
    m_framePrefix = hex::hexTextToBytes(r.text);
    *out = frame::build(m_framePrefix, code, data, m_state.checksumMask);
    return true;
}

void DeviceProtocol::clearLine()
{
    const QByteArray stale = m_link.channel().drainInput();
    if (!stale.isEmpty())
        m_link.pump().deliver(stale);
}

void DeviceProtocol::settleLine(int stepMs, int quietSteps, int maxSteps)
{
    DeviceChannel &channel = m_link.channel();
    // The pump takes bytes as soon as they come: running, it would leave
    // nothing for this wait to see, and the line would pass for quiet while
    // the device still sends.
    ReceivePump &pump = m_link.pump();
    pump.hold();
    int quiet = 0;
    OperationYield yield(m_operations);
    for (int step = 0; quiet < quietSteps && step < maxSteps && !m_state.stopping(); ++step) {
        QEventLoop pause;
        QTimer::singleShot(stepMs, &pause, &QEventLoop::quit);
        pause.exec();
        const QByteArray late = channel.drainInput();
        quiet = late.isEmpty() ? quiet + 1 : 0;
        if (!late.isEmpty())
            pump.deliver(late);
    }
    pump.release();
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
    // Once cancelled, the operation sends nothing more.
    if (m_state.stopping())
        return false;
    clearLine();
    return m_link.channel().sendBytes(bytes);
}

bool DeviceProtocol::transmit(const QByteArray &frame)
{
    if (!frame::fitsLengthField(frame) || !send(frame))
        return false;
    if (m_state.tracesTraffic())
        m_reporter.log(TrafficKind::SentFrame, traffictext::downTrace(frame), frame);
    return true;
}

int DeviceProtocol::lineTimeMs(int characters) const
{
    const DeviceChannel &channel = m_link.channel();
    const int baud = channel.isSerialOpen() ? channel.serialBaudRate() : 0;
    if (baud <= 0)
        return 0;
    // A start bit, the data bits, the parity bit if any, the stop bits.
    const SerialFormat format = channel.serialFormat();
    const int bits = 1 + int(format.dataBits) + (format.parity == QSerialPort::NoParity ? 0 : 1)
                     + (format.stopBits == QSerialPort::TwoStop ? 2 : 1);
    return int((qint64(characters) * bits * 1000 + baud - 1) / baud);
}

int DeviceProtocol::graceMs() const
{
    return qMax(timeouts.minGraceMs, lineTimeMs(3));
}

QByteArray DeviceProtocol::waitForReply(int timeoutMs, ReplyEnd end)
{
    DeviceOperation op(m_operations);
    if (!op)
        return {};
    ReceivePump &pump = m_link.pump();
    DeviceChannel &channel = m_link.channel();
    if (!channel.isOpen())
        return {}; // nothing can come: the caller names the loss
    pump.hold();

    const bool acknowledgement = end == ReplyEnd::Acknowledgement && timeouts.completeWhenWhole;
    const bool framed = end != ReplyEnd::QuietGap && timeouts.completeWhenWhole;
    // Bytes behind a whole acknowledgement: the device's own, not the reply.
    QByteArray following;
    bool ended = false;
    // Over TCP a frame may come in segments far apart (a cellular link
    // retransmitting): once its header and length have come, the rest is
    // waited for until the reply timeout, not only for the quiet gap.
    const bool segmented = end != ReplyEnd::QuietGap && !channel.isSerialOpen();
    QElapsedTimer sinceStart;
    sinceStart.start();
    const bool mask = m_state.checksumMask;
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
    // On a serial line the rest of a frame whose length has come is taken
    // in one piece: the line wakes the wait once it is all there, not at
    // every few bytes it delivers. Bytes that stop short of it are taken
    // at a step once the line could have brought them all.
    const bool coalesce = framed && channel.isSerialOpen();
    int missing = 0;
    bool hidden = false; // bytes may wait unread behind the raised threshold
    auto take = [&] {
        if (!channel.pollBytes(&bytes))
            return false;
        reply += bytes;
        if (coalesce) {
            missing = frame::bytesMissing(reply);
            hidden = missing > bytes.size();
            channel.wakeAfterBytes(hidden ? missing : 1);
        }
        sinceLastByte.start();
        if (!collecting)
            collected.start();
        collecting = true;
        // An acknowledgement is complete once it is whole, whatever comes
        // behind it (a chattering device never falls quiet).
        if (const int whole = acknowledgement ? frame::leadingFrameSize(reply, mask) : 0; whole > 0) {
            following = reply.mid(whole);
            reply.truncate(whole);
            ended = true;
            loop.quit();
        } else if (framed && frame::isWhole(reply, mask))
            grace.start();
        else
            grace.stop();
        return true;
    };
    // One step every 10 ms: first until a byte arrives or the steps run out,
    // then until the line has been quiet for more than `continuationPolls`
    // consecutive steps.
    auto tick = [&] {
        if (m_state.stopping()) {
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
        // The line wakes at every byte again once the rest could have come,
        // and before the quiet gap is judged (at the next step): bytes that
        // stop short of the frame's length are taken as they came.
        if (hidden && (sinceLastByte.elapsed() > lineTimeMs(missing) + 10 || sinceLastByte.elapsed() >= quietGapMs)) {
            channel.wakeAfterBytes(1);
            hidden = false;
        } else if (!hidden && !take() && sinceLastByte.elapsed() >= quietGapMs
            && !(segmented && sinceStart.elapsed() < timeoutMs && frame::isFrameUnderway(reply)))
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
    // A line that goes ends the wait at once: nothing more can come.
    QObject::connect(&channel, &DeviceChannel::serialLost, &loop, &QEventLoop::quit);
    QObject::connect(&channel, &DeviceChannel::tcpDisconnected, &loop, &QEventLoop::quit);
    QObject::connect(&grace, &QTimer::timeout, &loop, [&] {
        if (!take())
            loop.quit();
    });
    tick(); // the first poll does not wait
    if (!ended && !m_state.stopping() && (collecting || steps < firstByteSteps)) {
        OperationYield yield(m_operations);
        step.start();
        loop.exec();
        step.stop();
    }

    channel.wakeAfterBytes(1);
    if (!reply.isEmpty())
        m_reporter.traceReply(reply);
    m_replyOverdue = reply.isEmpty() && !m_state.shutdownRequested;
    pump.release();
    if (!following.isEmpty())
        pump.deliver(following);
    return reply;
}

bool DeviceProtocol::sendRaw(const QByteArray &bytes)
{
    // Raw data are no frame: no length field limits them.
    DeviceOperation op(m_operations);
    if (!op || !send(bytes))
        return false;
    if (m_state.tracesTraffic())
        m_reporter.log(TrafficKind::DataSent, traffictext::downTrace(bytes), bytes);
    return true;
}

int DeviceProtocol::exchangeAck(quint16 code, const QByteArray &data)
{
    QByteArray f;
    if (!buildCommandFrame(code, data, &f))
        return ScriptFailed;
    transmit(f);
    return lostOr(acknowledgement(waitForReply(timeouts.acknowledge, ReplyEnd::Acknowledgement)));
}

int DeviceProtocol::acknowledgement(const QByteArray &reply) const
{
    return frame::checkAcknowledge(reply, int(m_framePrefix.size()), m_state.checksumMask);
}

bool DeviceProtocol::beginsWithWholeFrame(const QByteArray &reply) const
{
    return frame::leadingFrameSize(reply, m_state.checksumMask) > 0;
}

int DeviceProtocol::lostOr(int status) const
{
    // Whatever the check made of the bytes before the loss, the line's end
    // is what the user needs to know.
    if (status < 0 && m_state.cancelRequested)
        return Cancelled;
    return status < 0 && !m_link.channel().isOpen() ? int(LineLost) : status;
}

QByteArray DeviceProtocol::exchangeData(quint16 code, bool afterPrefix, int *status)
{
    QByteArray f;
    if (!buildCommandFrame(code, {}, &f)) {
        *status = ScriptFailed;
        return {};
    }
    transmit(f);
    // Taken by the frame, whatever its command word: devices answer with
    // codes of their own. An acknowledgement or a refusal read as data would
    // pass for an answer, so they are none. The version reply echoes the
    // prefix, the IMEI and clock replies do not (unless the device echoes
    // it in every reply).
    const QByteArray reply = waitForReply(timeouts.acknowledge);
    QByteArray data;
    frame::dataReply(reply, m_framePrefix, afterPrefix, code, m_state.checksumMask, &data);
    *status = lostOr(data.isEmpty() ? (reply.isEmpty() ? NoReply : BadReply) : Ok);
    return data;
}

int DeviceProtocol::exchangeByte(quint16 code, quint16 replyCode, int timeoutMs, Operation operation)
{
    QByteArray f;
    if (!buildCommandFrame(code, {}, &f))
        return ScriptFailed;
    transmit(f);
    const int result = lostOr(frame::readReplyByte(waitForReply(timeoutMs), replyCode, m_state.checksumMask));
    if (result == WrongReplyCode)
        m_reporter.reportResult(operation, result);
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

int DeviceProtocol::scriptedByte(const QString &name, quint16 replyCode, int timeoutMs, Operation operation)
{
    DeviceOperation op(m_operations);
    if (!op)
        return ChannelBusy;
    quint16 code;
    if (!scriptCode(name, &code))
        return ScriptFailed;
    return exchangeByte(code, replyCode, timeoutMs, operation);
}

int DeviceProtocol::readDeviceStatus()
{
    return scriptedByte(QStringLiteral("CMD_GETSTATUS"), 0xE004, timeouts.acknowledge, Operation::StateRead);
}

int DeviceProtocol::setDeviceStatus(int state)
{
    return scriptedAck(QStringLiteral("CMD_SETSTATUS"), QByteArray(1, char(state)));
}

int DeviceProtocol::readSignalQuality()
{
    return scriptedByte(QStringLiteral("CMD_GETCSQ"), 0xE023, timeouts.signalQuality, Operation::SignalRead);
}

int DeviceProtocol::resetDevice()
{
    return scriptedAck(QStringLiteral("CMD_RESET"), {});
}

QByteArray DeviceProtocol::readVersion(int *status)
{
    return readData([this](quint16 *code) { return scriptCode(QStringLiteral("CMD_GETDTUVER"), code); }, true,
                    status);
}

QByteArray DeviceProtocol::readImei(int *status)
{
    return readData([](quint16 *code) { return *code = 0xE025, true; }, false, status);
}

QByteArray DeviceProtocol::readDeviceClock(int *status)
{
    return readData([this](quint16 *code) { return *code = m_state.altCodeFamily ? 0x700E : 0xE00E, true; }, false,
                    status);
}

QByteArray DeviceProtocol::readData(const std::function<bool(quint16 *)> &commandCode, bool afterPrefix, int *status)
{
    int ignored;
    int &result = status ? *status : ignored;
    DeviceOperation op(m_operations);
    if (!op) {
        result = ChannelBusy;
        return {};
    }
    quint16 code;
    if (!commandCode(&code)) {
        result = ScriptFailed;
        return {};
    }
    return exchangeData(code, afterPrefix, &result);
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
    m_reporter.controlDialogue(QStringLiteral("设置设备时钟=") + text);
    return exchangeAck(m_state.altCodeFamily ? 0x700D : 0xE00D, text.toLatin1());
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
    if (m_state.activeChannel > 0 && m_state.altCodeFamily)
        code = 0x7000;
    QByteArray f;
    if (!buildCommandFrame(code, numbers, &f)) {
        report(ScriptFailed);
        return {};
    }
    if (!frame::fitsLengthField(f)) {
        // Its 16-bit length field would wrap: the device would read another
        // request than the one meant.
        m_reporter.tellUser(QStringLiteral("读取请求过长：%1 个参数号超出一帧的长度").arg(numbers.size() / 2));
        report(ScriptFailed);
        return {};
    }
    transmit(f);
    const QByteArray reply = waitForReply(timeouts.acknowledge);
    report(reply.isEmpty() ? lostOr(NoReply) : Ok);
    return reply;
}

bool DeviceProtocol::stopping() const
{
    return m_state.stopping();
}

int DeviceProtocol::selectChannel(int channel)
{
    DeviceOperation op(m_operations);
    if (!op)
        return ChannelBusy;
    m_state.activeChannel = channel;
    // Over the TCP maintenance link the device serves one set; only the
    // serial line switches.
    if (!m_link.channel().isSerialOpen() || !m_state.mustSelect(channel))
        return Ok;
    const int result = exchangeAck(0xE050, QByteArray(1, char(channel)));
    m_state.servedChannel = result == Ok ? channel : channels::Unknown;
    return result == Refused ? int(ListNotServed) : result;
}

int DeviceProtocol::selectAddressedChannel()
{
    return selectChannel(m_state.activeChannel);
}

int DeviceProtocol::switchWorkMode(int mode, bool always)
{
    if (ReceiveRoute(mode) == m_state.receiveRoute && !always)
        return Ok;
    if (!m_link.channel().isSerialOpen())
        return PortClosed;
    DeviceOperation op(m_operations);
    if (!op)
        return ChannelBusy;
    const QByteArray payload = QByteArray(1, char(mode)) + QByteArray(WorkModePassPhrase);
    int status = NoReply;
    for (int attempt = 0; attempt < WorkModeAttempts && !m_state.stopping(); ++attempt) {
        QByteArray f;
        if (!buildCommandFrame(0xE022, payload, &f))
            return ScriptFailed;
        // A late answer to the attempt before is an answer to the same
        // switch: no need to wait it out.
        m_replyOverdue = false;
        transmit(f);
        status = lostOr(frame::checkWorkModeAcknowledge(waitForReply(timeouts.workMode, ReplyEnd::Acknowledgement),
                                                       m_state.checksumMask));
        if (status == Ok || status == LineLost)
            break;
    }
    if (status == Ok)
        m_state.receiveRoute = ReceiveRoute(mode);
    m_reporter.reportResult(Operation::WorkMode, status);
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
