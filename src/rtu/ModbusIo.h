#pragma once

#include "link/OperationRunner.h"
#include "rtu/ModbusFrames.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class DeviceProtocol;
class Reporter;
struct RunState;

// The Modbus RTU master for the device's I/O block. An exchange is a
// device operation that yields for its whole length (the window never
// freezes), with the receive pump held so the reply is not taken away:
//  1. the request waits until the line has been quiet for the slave's
//     turnaround since the last byte it sent (an answer sent twice, the
//     rest of a late one; a window at most), and what came is logged as
//     late: it belongs to an earlier request, never to this one;
//  2. the request goes out and its window runs: the line time of the
//     request and of the whole reply at the port's speed, plus the
//     turnaround (300 ms unless set). A whole answer (its frame or its
//     exception, a good CRC) ends it after a short grace; when part of a
//     reply is in at the end, the time its rest needs on the line and
//     60 ms more are given;
//  3. when no whole answer came, the line is watched for one window more
//     before the exchange ends: what comes then is logged as late (and
//     the read named late when it is the answer), never taken as the next
//     request's reply.
// Reading never writes an output: only switchOutput (a user's click) or
// startWrite does.
class ModbusIo : public QObject
{
    Q_OBJECT
public:
    using Result = modbusframe::Result;

    static constexpr int DefaultTurnaroundMs = 300;
    static constexpr int SecondWindowMs = 60;

    ModbusIo(DeviceProtocol &protocol, Reporter &reporter, const RunState &state, QObject *parent = nullptr);

    // How long the slave may take between the end of a request and the
    // start of its reply.
    void setTurnaroundMs(int ms) { m_turnaroundMs = qMax(0, ms); }
    int turnaroundMs() const { return m_turnaroundMs; }
    // The window for `request` on the line as it is open now.
    int replyWindowMs(const QByteArray &request) const;

    // Starts a read; false with no channel open (the user is told) or when
    // the device is busy (an automatic read passes over a busy device in
    // silence: give it the Background kind).
    bool startRead(OperationRunner::Kind kind = OperationRunner::Kind::Foreground);
    bool isReading() const { return m_phase != Phase::Idle; }
    // Writes output k (1..4), now or, when the device is busy, as soon as
    // it is free, in an exchange of its own that takes the device's echo
    // (writeFinished). A read that ends while a write waits reports the
    // output as thrown, so the rockers do not jump back. An output that
    // cannot be sent (no channel) is reported by outputNotSent.
    void switchOutput(int output, bool on);
    // Writes output k now (false when busy or no channel).
    bool startWrite(int output, bool on);

signals:
    // The block as the device sent it (and as the log lines show it).
    void blockRead(const IoSnapshot &block);
    // The block as the panel shows it: outputs thrown while it was read
    // keep their new position.
    void inputsRead(const IoSnapshot &snapshot);
    // Each exchange ends with one of these, once the device is free again.
    void readFinished(const ModbusIo::Result &result);
    void writeFinished(const ModbusIo::Result &result);
    // The same end of a write, with the output and the position it asked for.
    void outputWritten(int output, bool on, const ModbusIo::Result &result);
    void outputNotSent(int output, bool on);

private:
    enum class Phase { Idle, Settle, Window, LateWatch };

    bool startExchange(const QByteArray &request, OperationRunner::Kind kind);
    void settle();
    void cancelled();
    void takeArrived();
    void windowEnded();
    void judgeWindow();
    void endExchange();
    void logLate(const QByteArray &bytes, const QString &when);
    void report();
    void sendQueuedOutputs();
    static QString timeStamp();

    DeviceProtocol &m_protocol;
    Reporter &m_reporter;
    const RunState &m_state;
    int m_turnaroundMs = DefaultTurnaroundMs;
    Phase m_phase = Phase::Idle;
    OperationRunner::Kind m_kind = OperationRunner::Kind::Foreground;
    QTimer m_window;
    QTimer m_grace;
    QElapsedTimer m_sentAt;
    QMetaObject::Connection m_arrivals;
    QMetaObject::Connection m_serialLost;
    QMetaObject::Connection m_tcpLost;
    QMetaObject::Connection m_cancel;
    bool m_lineLost = false;
    bool m_cancelled = false; // the user cancelled before an answer came
    bool m_secondWindow = false;
    // When the slave last sent a byte, and until when a request may wait
    // for the line to settle (ms on m_settleClock; -1: never).
    QElapsedTimer m_settleClock;
    qint64 m_lastByteAt = -1;
    qint64 m_settleEnds = 0;
    QByteArray m_request;
    QByteArray m_reply; // what came in the window
    QByteArray m_late;  // what came in the late watch
    modbusframe::Judged m_judged;
    // An automatic read that finds no answer says so once, until one comes.
    bool m_silenceSaid = false;
    // Outputs thrown while the device was busy: index k-1, -1 for none.
    int m_queuedOutputs[4] = {-1, -1, -1, -1};
    bool m_flushQueued = false;
};

Q_DECLARE_METATYPE(ModbusIo::Result)
