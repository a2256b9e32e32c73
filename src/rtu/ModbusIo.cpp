#include "rtu/ModbusIo.h"

#include "link/HexCodec.h"
#include "link/DeviceLink.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"
#include "protocol/RunState.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

ModbusIo::ModbusIo(DeviceProtocol &protocol, Reporter &reporter, const RunState &state, QObject *parent)
    : QObject(parent), m_protocol(protocol), m_reporter(reporter), m_state(state)
{
    qRegisterMetaType<ModbusIo::Result>();
    m_window.setSingleShot(true);
    connect(&m_window, &QTimer::timeout, this, &ModbusIo::collect);
    m_grace.setSingleShot(true);
    m_grace.setTimerType(Qt::PreciseTimer);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        // Whole, and nothing followed: the reply is complete.
        QByteArray more;
        if (!m_protocol.link().channel().pollBytes(&more))
            finish();
        else
            m_reply += more; // not what it seemed: the window decides
    });
}

bool ModbusIo::isWholeReply(const QByteArray &reply, const QByteArray &request)
{
    if (reply.size() < 5 || hex::modbusCrcBytes(reply.left(reply.size() - 2)) != reply.right(2))
        return false;
    const bool exception = reply.size() == 5 && (uchar(reply[1]) & 0x80);
    const bool write = request.size() > 1 && uchar(request[1]) == 0x10;
    return exception || reply.size() == (write ? 8 : ReplySize);
}

QByteArray ModbusIo::readRequest(int slave)
{
    QByteArray f;
    f += char(slave & 0xFF);
    f += QByteArray::fromHex("0300000018");
    return f + hex::modbusCrcBytes(f);
}

QByteArray ModbusIo::writeRequest(int slave, int output, bool on)
{
    QByteArray f;
    f += char(slave & 0xFF);
    f += char(0x10);
    f += char(0x00);
    f += char(0x13 + output);
    f += QByteArray::fromHex("00010200");
    f += char(on ? 0x01 : 0x00);
    return f + hex::modbusCrcBytes(f);
}

ModbusIo::Parse ModbusIo::parseReply(const QByteArray &reply, IoSnapshot *snapshot)
{
    if (reply.size() <= 10)
        return Parse::Ignored;
    if (hex::modbusCrcBytes(reply.left(reply.size() - 2)) != reply.right(2))
        return Parse::CrcFailed;
    if (reply.size() < ReplySize)
        return Parse::TooShort;
    for (int n = 0; n < 8; ++n) {
        const int at = 3 + 4 * n;
        const quint32 bits = quint32(uchar(reply[at])) << 24 | quint32(uchar(reply[at + 1])) << 16
                             | quint32(uchar(reply[at + 2])) << 8 | quint32(uchar(reply[at + 3]));
        std::memcpy(&snapshot->analogue[n], &bits, sizeof(float));
    }
    for (int i = 1; i <= 4; ++i) {
        snapshot->digitalIn[i - 1] = quint8(reply[34 + 2 * i]);
        snapshot->digitalOut[i - 1] = quint8(reply[42 + 2 * i]);
    }
    return Parse::Ok;
}

ModbusIo::Result ModbusIo::checkReadReply(const QByteArray &reply, int slave)
{
    auto crcOk = [](const QByteArray &r) { return hex::modbusCrcBytes(r.left(r.size() - 2)) == r.right(2); };
    if (reply.isEmpty())
        return {Result::NoReply, 0};
    if (reply.size() == 5 && (uchar(reply[1]) & 0x80) && crcOk(reply))
        return {Result::Exception, uchar(reply[2])};
    if (reply.size() < 3 || !crcOk(reply))
        return {Result::CrcFailed, 0};
    if (uchar(reply[0]) != (slave & 0xFF))
        return {Result::WrongSlave, uchar(reply[0])};
    if (uchar(reply[1]) != 0x03)
        return {Result::Mismatch, 0};
    if (reply.size() < ReplySize)
        return {Result::TooShort, int(reply.size())};
    // The block and nothing after it: a longer frame whose CRC holds over
    // all of it is not the block (the block's own CRC was never checked).
    if (uchar(reply[2]) != ReplySize - 5 || reply.size() != ReplySize)
        return {Result::Mismatch, 0};
    return {Result::Ok, 0};
}

ModbusIo::Result ModbusIo::checkWriteEcho(const QByteArray &reply, const QByteArray &request)
{
    // The echo of a write is the request's first six bytes with their CRC.
    const Result read = checkReadReply(reply, request.isEmpty() ? 0 : uchar(request[0]));
    if (read.kind == Result::NoReply || read.kind == Result::Exception || read.kind == Result::CrcFailed
        || read.kind == Result::WrongSlave)
        return read;
    const QByteArray head = request.left(6);
    if (reply != head + hex::modbusCrcBytes(head))
        return {Result::Mismatch, 0};
    return {Result::Ok, 0};
}

QString ModbusIo::readFailureText(const Result &result)
{
    const QString head = QStringLiteral("RTU读取失败，");
    switch (result.kind) {
    case Result::Ok: return {};
    case Result::NoReply: return head + QStringLiteral("设备无响应！");
    case Result::CrcFailed: return head + QStringLiteral("CRC校验失败！");
    case Result::TooShort: return head + QStringLiteral("应答只有%1字节").arg(result.detail);
    case Result::Exception: return head + QStringLiteral("异常应答，异常码%1").arg(result.detail);
    case Result::WrongSlave: return head + QStringLiteral("应答来自子站%1").arg(result.detail);
    case Result::Mismatch: return head + QStringLiteral("应答与请求不符");
    case Result::LineLost: return head + QStringLiteral("数据通道已断开！");
    }
    return {};
}

QString ModbusIo::writeResultText(int output, const Result &result)
{
    if (result.kind == Result::Ok)
        return QStringLiteral("DO%1设置成功").arg(output);
    QString failure = readFailureText(result);
    return failure.replace(QStringLiteral("RTU读取失败"), QStringLiteral("DO%1设置失败").arg(output));
}

QString ModbusIo::timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool ModbusIo::loggingSend(const QByteArray &frame)
{
    if (!m_protocol.send(frame))
        return false;
    m_reporter.log(TrafficKind::SentFrame, timeStamp() + QStringLiteral(" 发送：") + hex::bytesToHexText(frame), frame);
    return true;
}

bool ModbusIo::startRead(OperationRunner::Kind kind)
{
    if (kind == OperationRunner::Kind::Foreground && !m_protocol.requireOpenChannel())
        return false;
    return startWindow(readRequest(m_state.slaveAddress), kind);
}

bool ModbusIo::startWrite(int output, bool on)
{
    return m_protocol.requireOpenChannel()
           && startWindow(writeRequest(m_state.slaveAddress, output, on), OperationRunner::Kind::Foreground);
}

bool ModbusIo::startWindow(const QByteArray &request, OperationRunner::Kind kind)
{
    OperationRunner &operations = m_protocol.operations();
    if (isReading() || (kind == OperationRunner::Kind::Background && operations.isBusy()))
        return false;
    if (!operations.begin(kind))
        return false;
    // The window lets the event loop run from here to finish().
    operations.beginYield();
    // Held for the whole window so the pump cannot take the reply.
    m_protocol.link().pump().hold();
    m_request = request;
    m_reply.clear();
    m_secondWindow = false;
    m_lineLost = false;
    // A line that goes ends the window at once.
    DeviceChannel *channel = &m_protocol.link().channel();
    auto lost = [this] {
        m_lineLost = true;
        finish();
    };
    m_serialLost = connect(channel, &DeviceChannel::serialLost, this, lost);
    m_tcpLost = connect(channel, &DeviceChannel::tcpDisconnected, this, lost);
    if (m_protocol.timeouts.completeWhenWhole) {
        m_grace.setInterval(m_protocol.graceMs());
        m_arrivals = connect(&m_protocol.link().channel(), &DeviceChannel::dataArrived, this, &ModbusIo::takeArrived);
    }
    if (!loggingSend(request)) {
        // The channel went between the check and the send: nothing to wait for.
        disconnect(m_serialLost);
        disconnect(m_tcpLost);
        m_protocol.link().pump().release();
        operations.endYield();
        operations.end();
        return false;
    }
    m_window.start(FirstWindowMs);
    return true;
}

void ModbusIo::takeArrived()
{
    QByteArray bytes;
    if (!m_protocol.link().channel().pollBytes(&bytes))
        return;
    m_reply += bytes;
    if (isWholeReply(m_reply, m_request))
        m_grace.start();
    else
        m_grace.stop();
}

void ModbusIo::collect()
{
    QByteArray bytes;
    if (m_protocol.link().channel().pollBytes(&bytes))
        m_reply += bytes;
    if (!m_secondWindow && !m_reply.isEmpty()) {
        m_secondWindow = true;
        m_window.start(SecondWindowMs);
        return;
    }
    finish();
}

void ModbusIo::finish()
{
    m_window.stop();
    m_grace.stop();
    disconnect(m_arrivals);
    disconnect(m_serialLost);
    disconnect(m_tcpLost);
    m_protocol.link().pump().release();
    OperationRunner &operations = m_protocol.operations();
    operations.endYield();
    operations.end();
    const QByteArray reply = m_reply;
    if (reply.isEmpty())
        m_protocol.noteReplyOverdue(); // a late answer must not join the next exchange
    const bool write = m_request.size() > 1 && uchar(m_request[1]) == 0x10;
    // A read's reply of nothing but bytes of 0x20 and below is not logged;
    // a write's echo always is (DO2 off at slave 1 is 01 10 00 15 00 01 10 0D).
    const bool blank = std::all_of(reply.begin(), reply.end(), [](char c) { return uchar(c) <= 0x20; });
    if (!reply.isEmpty() && (write || !blank))
        m_reporter.log(TrafficKind::ReceivedFrame, timeStamp() + QStringLiteral(" 接收：") + hex::bytesToHexText(reply), reply);
    if (m_lineLost) {
        const Result lost{Result::LineLost, 0};
        if (write) {
            reportWrite(lost);
        } else {
            m_reporter.log(TrafficKind::Result, readFailureText(lost));
            emit readFinished(lost);
        }
        return;
    }
    if (write)
        reportWrite(checkWriteEcho(reply, m_request));
    else
        reportRead(reply);
}

void ModbusIo::reportWrite(const Result &result)
{
    // The request names the output (register 0x14..0x17) and the position.
    const int output = m_request.size() > 8 ? uchar(m_request[3]) - 0x13 : 0;
    const bool on = m_request.size() > 8 && m_request[8] == 0x01;
    emit writeFinished(result);
    emit outputWritten(output, on, result);
}

void ModbusIo::reportRead(const QByteArray &reply)
{
    const Result result = checkReadReply(reply, m_state.slaveAddress);
    // Another slave's block, or a reply to another function, is no reading
    // of this one: its values are not shown.
    if (reply.size() > 10 && (result.kind == Result::WrongSlave || result.kind == Result::Mismatch)) {
        m_reporter.log(TrafficKind::Result, readFailureText(result));
        emit readFinished(result);
        return;
    }
    IoSnapshot snapshot;
    switch (parseReply(reply, &snapshot)) {
    case Parse::Ignored:
        break;
    case Parse::CrcFailed:
        m_reporter.log(TrafficKind::Result, QStringLiteral("CRC校验失败！"));
        break;
    case Parse::TooShort:
        m_reporter.log(TrafficKind::Result, QStringLiteral("应答只有%1字节，不足%2字节，未解析").arg(reply.size()).arg(ReplySize));
        break;
    case Parse::Ok:
        for (int n = 0; n < 8; ++n)
            m_reporter.log(TrafficKind::RtuReading, QString::asprintf("AI%d=%5.3f", n, double(snapshot.analogue[n])));
        for (int i = 1; i <= 4; ++i)
            m_reporter.log(TrafficKind::RtuReading, QStringLiteral("DI%1=").arg(i) + hex::byteToHex(snapshot.digitalIn[i - 1]));
        for (int i = 1; i <= 4; ++i)
            m_reporter.log(TrafficKind::RtuReading, QStringLiteral("DO%1=").arg(i) + hex::byteToHex(snapshot.digitalOut[i - 1]));
        emit blockRead(snapshot);
        // An output thrown during the window keeps its new position: its
        // write follows.
        for (int i = 0; i < 4; ++i)
            if (m_queuedOutputs[i] >= 0)
                snapshot.digitalOut[i] = quint8(m_queuedOutputs[i]);
        emit inputsRead(snapshot);
        break;
    }
    emit readFinished(result);
}

void ModbusIo::switchOutput(int output, bool on)
{
    if (output < 1 || output > 4)
        return;
    OperationRunner &operations = m_protocol.operations();
    if (operations.isBusy()) {
        m_queuedOutputs[output - 1] = on ? 1 : 0;
        if (!m_flushQueued) {
            m_flushQueued = true;
            operations.whenIdle([this] { sendQueuedOutputs(); });
        }
        return;
    }
    // The write holds the device until its echo is in (or its window has
    // passed), so the echo never lands in the next exchange's reply. It is
    // background work: no busy window for a switch thrown.
    if (!m_protocol.requireOpenChannel()
        || !startWindow(writeRequest(m_state.slaveAddress, output, on), OperationRunner::Kind::Background))
        emit outputNotSent(output, on);
}

void ModbusIo::sendQueuedOutputs()
{
    m_flushQueued = false;
    for (int i = 0; i < 4; ++i) {
        const int state = m_queuedOutputs[i];
        if (state < 0)
            continue;
        m_queuedOutputs[i] = -1;
        switchOutput(i + 1, state == 1);
        // One write at a time: the others follow when this one is done.
        if (std::any_of(std::begin(m_queuedOutputs), std::end(m_queuedOutputs), [](int s) { return s >= 0; })) {
            m_flushQueued = true;
            m_protocol.operations().whenIdle([this] { sendQueuedOutputs(); });
        }
        return;
    }
}
