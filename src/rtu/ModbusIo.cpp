#include "rtu/ModbusIo.h"

#include "link/HexCodec.h"
#include "session/Session.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

ModbusIo::ModbusIo(Session &session, QObject *parent) : QObject(parent), m_session(session)
{
    m_window.setSingleShot(true);
    connect(&m_window, &QTimer::timeout, this, [this] { collect(m_secondWindow); });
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

QString ModbusIo::timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void ModbusIo::loggingSend(const QByteArray &frame)
{
    m_session.channel().sendBytes(frame);
    emit m_session.logLine(timeStamp() + QStringLiteral(" 发送：") + hex::bytesToHexText(frame));
}

bool ModbusIo::startRead(OperationRunner::Kind kind)
{
    OperationRunner &operations = m_session.operations();
    if (m_reading || (kind == OperationRunner::Kind::Background && operations.isBusy()))
        return false;
    if (!operations.begin(kind))
        return false;
    // The window lets the event loop run from here to finish().
    operations.beginYield();
    m_reading = true;
    // Held for the whole window so the pump cannot take the reply.
    m_session.pump().hold();
    loggingSend(readRequest(m_session.slaveAddress));
    m_reply.clear();
    m_secondWindow = false;
    m_window.start(FirstWindowMs);
    return true;
}

void ModbusIo::collect(bool second)
{
    QByteArray bytes;
    if (m_session.channel().pollBytes(&bytes))
        m_reply += bytes;
    if (!second && !m_reply.isEmpty()) {
        m_secondWindow = true;
        m_window.start(SecondWindowMs);
        return;
    }
    finish();
}

void ModbusIo::finish()
{
    m_reading = false;
    m_session.pump().release();
    OperationRunner &operations = m_session.operations();
    operations.endYield();
    operations.end();
    const QByteArray reply = m_reply;

    // A reply of nothing but bytes of 0x20 and below is not logged.
    const bool blank = std::all_of(reply.begin(), reply.end(), [](char c) { return uchar(c) <= 0x20; });
    if (!blank)
        emit m_session.logLine(timeStamp() + QStringLiteral(" 接收：") + hex::bytesToHexText(reply));
    IoSnapshot snapshot;
    switch (parseReply(reply, &snapshot)) {
    case Parse::Ignored:
        break;
    case Parse::CrcFailed:
        emit m_session.logLine(QStringLiteral("CRC校验失败！"));
        break;
    case Parse::TooShort:
        emit m_session.logLine(QStringLiteral("应答只有%1字节，不足%2字节，未解析").arg(reply.size()).arg(ReplySize));
        break;
    case Parse::Ok:
        for (int n = 0; n < 8; ++n)
            emit m_session.logLine(QString::asprintf("AI%d=%5.3f", n, double(snapshot.analogue[n])));
        for (int i = 1; i <= 4; ++i)
            emit m_session.logLine(QStringLiteral("DI%1=").arg(i) + hex::byteToHex(snapshot.digitalIn[i - 1]));
        for (int i = 1; i <= 4; ++i)
            emit m_session.logLine(QStringLiteral("DO%1=").arg(i) + hex::byteToHex(snapshot.digitalOut[i - 1]));
        // An output thrown during the window keeps its new position: its
        // write follows.
        for (int i = 0; i < 4; ++i)
            if (m_queuedOutputs[i] >= 0)
                snapshot.digitalOut[i] = quint8(m_queuedOutputs[i]);
        emit inputsRead(snapshot);
        break;
    }
    emit readFinished();
}

void ModbusIo::switchOutput(int output, bool on)
{
    if (output < 1 || output > 4)
        return;
    OperationRunner &operations = m_session.operations();
    if (operations.isBusy()) {
        m_queuedOutputs[output - 1] = on ? 1 : 0;
        if (!m_flushQueued) {
            m_flushQueued = true;
            operations.whenIdle([this] { sendQueuedOutputs(); });
        }
        return;
    }
    DeviceOperation op(operations);
    loggingSend(writeRequest(m_session.slaveAddress, output, on));
}

void ModbusIo::sendQueuedOutputs()
{
    m_flushQueued = false;
    for (int i = 0; i < 4; ++i) {
        const int state = m_queuedOutputs[i];
        m_queuedOutputs[i] = -1;
        if (state >= 0)
            switchOutput(i + 1, state == 1);
    }
}
