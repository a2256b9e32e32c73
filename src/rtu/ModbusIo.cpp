#include "rtu/ModbusIo.h"

#include "link/DeviceLink.h"
#include "link/HexCodec.h"
#include "protocol/DeviceProtocol.h"
#include "protocol/Reporter.h"
#include "protocol/RunState.h"

#include <QDateTime>

#include <algorithm>

using modbusframe::Judged;

ModbusIo::ModbusIo(DeviceProtocol &protocol, Reporter &reporter, const RunState &state, QObject *parent)
    : QObject(parent), m_protocol(protocol), m_reporter(reporter), m_state(state)
{
    qRegisterMetaType<ModbusIo::Result>();
    m_window.setSingleShot(true);
    m_window.setTimerType(Qt::PreciseTimer);
    connect(&m_window, &QTimer::timeout, this, &ModbusIo::windowEnded);
    m_grace.setSingleShot(true);
    m_grace.setTimerType(Qt::PreciseTimer);
    // A whole answer and the grace after it: what came in the grace is
    // trailing, and the exchange is over.
    connect(&m_grace, &QTimer::timeout, this, [this] {
        takeArrived();
        if (m_phase == Phase::Window)
            judgeWindow();
        else
            endExchange();
    });
}

int ModbusIo::replyWindowMs(const QByteArray &request) const
{
    return m_protocol.lineTimeMs(int(request.size()) + modbusframe::expectedReplySize(request)) + m_turnaroundMs;
}

QString ModbusIo::timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool ModbusIo::startRead(OperationRunner::Kind kind)
{
    if (kind == OperationRunner::Kind::Foreground && !m_protocol.requireOpenChannel())
        return false;
    return startExchange(modbusframe::readRequest(m_state.slaveAddress), kind);
}

bool ModbusIo::startWrite(int output, bool on)
{
    return m_protocol.requireOpenChannel()
           && startExchange(modbusframe::writeRequest(m_state.slaveAddress, output, on),
                            OperationRunner::Kind::Foreground);
}

bool ModbusIo::startExchange(const QByteArray &request, OperationRunner::Kind kind)
{
    OperationRunner &operations = m_protocol.operations();
    if (isReading() || (kind == OperationRunner::Kind::Background && operations.isBusy()))
        return false;
    if (!operations.begin(kind))
        return false;
    operations.beginYield();
    DeviceChannel &channel = m_protocol.link().channel();
    m_protocol.link().pump().hold();
    m_kind = kind;
    m_request = request;
    m_reply.clear();
    m_late.clear();
    m_secondWindow = false;
    m_lineLost = false;
    m_cancelled = false;
    m_phase = Phase::Settle;
    auto lost = [this] {
        m_lineLost = true;
        if (m_phase == Phase::Window)
            judgeWindow();
        else
            endExchange();
    };
    m_serialLost = connect(&channel, &DeviceChannel::serialLost, this, lost);
    m_tcpLost = connect(&channel, &DeviceChannel::tcpDisconnected, this, lost);
    m_arrivals = connect(&channel, &DeviceChannel::dataArrived, this, &ModbusIo::takeArrived);
    m_cancel = connect(&operations, &OperationRunner::cancelled, this, &ModbusIo::cancelled);
    m_grace.setInterval(m_protocol.graceMs());
    // Left over from an earlier exchange: never this request's answer.
    takeArrived();
    m_settleEnds = m_settleClock.isValid() ? m_settleClock.elapsed() + replyWindowMs(request) : 0;
    settle();
    return true;
}

// A slave may still be sending (its answer twice, the rest of a late one)
// until the line has been quiet for its turnaround since the last byte it
// sent; the request waits for that, for a window at most (a line that never
// stops goes on to fail the exchange).
void ModbusIo::settle()
{
    const qint64 now = m_settleClock.isValid() ? m_settleClock.elapsed() : 0;
    const qint64 quietFor = m_lastByteAt >= 0 ? now - m_lastByteAt : m_turnaroundMs;
    if (quietFor < m_turnaroundMs && now < m_settleEnds) {
        m_window.start(int(qMin(m_turnaroundMs - quietFor, m_settleEnds - now)));
        return;
    }
    logLate(m_late, {});
    m_late.clear();
    if (m_protocol.stopping()) {
        m_cancelled = true; // nothing goes out once the user cancelled
        endExchange();
        return;
    }
    if (!m_protocol.link().channel().isOpen() || !m_protocol.send(m_request)) {
        m_lineLost = true; // the channel went before the request could go
        endExchange();
        return;
    }
    m_sentAt.start();
    m_reporter.log(TrafficKind::SentFrame,
                   timeStamp() + QStringLiteral(" 发送：") + hex::bytesToHexText(m_request), m_request);
    m_phase = Phase::Window;
    m_window.start(replyWindowMs(m_request));
}

void ModbusIo::cancelled()
{
    // Whatever the exchange waited for, it waits no longer; what arrived is
    // still judged, so an answer already in counts.
    m_window.stop();
    m_grace.stop();
    takeArrived();
    if (m_phase == Phase::Window) {
        judgeWindow();
        return;
    }
    // Before the request went: nothing was asked. Watching for a late
    // answer: the failure was judged already, and stays what it was.
    m_cancelled = m_phase == Phase::Settle;
    endExchange();
}

void ModbusIo::takeArrived()
{
    QByteArray bytes;
    if (m_phase == Phase::Idle || !m_protocol.link().channel().pollBytes(&bytes))
        return;
    if (!m_settleClock.isValid())
        m_settleClock.start();
    m_lastByteAt = m_settleClock.elapsed();
    QByteArray &into = m_phase == Phase::Window ? m_reply : m_late;
    into += bytes;
    // The grace is not restarted by what follows a whole answer: a line
    // that never stops cannot hold the exchange open.
    if (m_phase == Phase::Settle)
        return;
    const QByteArray answer = m_phase == Phase::Window ? m_reply : m_reply + m_late;
    if (m_protocol.timeouts.completeWhenWhole && !m_grace.isActive()
        && modbusframe::isAnswer(modbusframe::judge(answer, m_request)))
        m_grace.start();
}

void ModbusIo::windowEnded()
{
    takeArrived();
    if (m_phase == Phase::Settle) {
        settle();
        return;
    }
    if (m_phase == Phase::LateWatch) {
        endExchange();
        return;
    }
    // Part of a reply is in: the time its rest needs on the line, and a
    // little more, before it is judged.
    const int missing = modbusframe::expectedReplySize(m_request) - int(m_reply.size());
    if (!m_secondWindow && !m_reply.isEmpty() && !modbusframe::isAnswer(modbusframe::judge(m_reply, m_request))) {
        m_secondWindow = true;
        m_window.start(SecondWindowMs + m_protocol.lineTimeMs(qMax(0, missing)));
        return;
    }
    judgeWindow();
}

void ModbusIo::judgeWindow()
{
    m_window.stop();
    m_grace.stop();
    m_judged = modbusframe::judge(m_reply, m_request);
    const bool write = modbusframe::isWrite(m_request);
    // A read's reply of nothing but bytes of 0x20 and below is not logged;
    // a write's echo always is.
    const bool blank = std::all_of(m_reply.begin(), m_reply.end(), [](char c) { return uchar(c) <= 0x20; });
    if (!m_reply.isEmpty() && (write || !blank))
        m_reporter.log(TrafficKind::ReceivedFrame,
                       timeStamp() + QStringLiteral(" 接收：") + hex::bytesToHexText(m_reply), m_reply);
    if (m_judged.frameSize < m_reply.size() && modbusframe::isAnswer(m_judged))
        m_reporter.log(TrafficKind::Note, QStringLiteral("RTU应答之后多出%1字节，已忽略").arg(m_reply.size() - m_judged.frameSize));
    // A port that went is closed at once; its signal may come later.
    if (!m_protocol.link().channel().isOpen())
        m_lineLost = true;
    // Cancelled: no answer is waited for any longer; one that comes late
    // is taken for what it is by the next request's settling.
    m_cancelled = !m_lineLost && !modbusframe::isAnswer(m_judged) && m_protocol.stopping();
    if (m_lineLost || m_cancelled || modbusframe::isAnswer(m_judged)) {
        endExchange();
        return;
    }
    // No whole answer: it may still come. The line is watched for one more
    // window (less when the answer comes), so an answer up to twice the
    // window late is named for what it is and cannot pass for the next
    // request's. RTU frames carry no request number: a later one could.
    m_phase = Phase::LateWatch;
    m_window.start(replyWindowMs(m_request));
}

void ModbusIo::logLate(const QByteArray &bytes, const QString &when)
{
    if (bytes.isEmpty())
        return;
    m_reporter.log(TrafficKind::ReceivedFrame,
                   timeStamp() + QStringLiteral(" 迟到") + when + QStringLiteral("：") + hex::bytesToHexText(bytes),
                   bytes);
}

void ModbusIo::endExchange()
{
    if (m_phase == Phase::Idle)
        return;
    if (m_phase == Phase::LateWatch) {
        takeArrived();
        // The answer, whole only with what came late: named for what it is.
        const Judged late = modbusframe::judge(m_reply + m_late, m_request);
        logLate(m_late, QStringLiteral("（请求后%1 ms）").arg(m_sentAt.elapsed()));
        if (modbusframe::isAnswer(late) && !m_late.isEmpty())
            m_judged = {{Result::Late, int(m_sentAt.elapsed())}, 0};
    }
    const bool sent = m_phase != Phase::Settle;
    m_phase = Phase::Idle;
    m_window.stop();
    m_grace.stop();
    disconnect(m_arrivals);
    disconnect(m_serialLost);
    disconnect(m_tcpLost);
    disconnect(m_cancel);
    m_protocol.link().pump().release();
    OperationRunner &operations = m_protocol.operations();
    operations.endYield();
    operations.end();
    if (m_cancelled)
        m_judged = {{Result::Cancelled, 0}, 0};
    else if (m_lineLost || !sent)
        m_judged = {{Result::LineLost, 0}, 0};
    report();
}

void ModbusIo::report()
{
    const Result result = m_judged.result;
    if (modbusframe::isWrite(m_request)) {
        // The request names the output (register 0x14..0x17) and the position.
        const int output = uchar(m_request[3]) - 0x13;
        const bool on = m_request[8] == 0x01;
        if (result.kind != Result::Ok)
            m_reporter.log(TrafficKind::Result, modbusframe::writeResultText(output, result, m_turnaroundMs));
        emit writeFinished(result);
        emit outputWritten(output, on, result);
        return;
    }
    // An automatic read that finds the line silent says so once, until an
    // answer comes; a read asked for always says it.
    const bool silent = result.kind == Result::NoReply;
    const bool automatic = m_kind == OperationRunner::Kind::Background;
    if (result.kind != Result::Ok && !(silent && automatic && m_silenceSaid))
        m_reporter.log(TrafficKind::Result, modbusframe::readFailureText(result, m_turnaroundMs));
    m_silenceSaid = silent && automatic;
    if (result.kind == Result::Ok) {
        IoSnapshot snapshot = modbusframe::parseBlock(m_reply);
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
        || !startExchange(modbusframe::writeRequest(m_state.slaveAddress, output, on),
                          OperationRunner::Kind::Background))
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
