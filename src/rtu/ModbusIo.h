#pragma once

#include "link/OperationRunner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class DeviceProtocol;
class Reporter;
struct RunState;

// What one read of the I/O block found.
struct IoSnapshot
{
    float analogue[8] = {};
    quint8 digitalIn[4] = {};
    quint8 digitalOut[4] = {};
};

// The Modbus RTU master for the device's I/O block: 24 holding registers
// read with function 3, one output register written with function 16.
// An exchange is a timer-driven window with the receive pump held, so the
// window never freezes: it ends as soon as a whole reply is in (a read's 53
// bytes, a write's echo, an exception reply, each with a good CRC, then a
// short grace), at the latest after 300 ms, or 60 ms more when something
// came.
// The window is a device operation that yields for its whole length; an
// output thrown while the device is busy is written once it is free again.
class ModbusIo : public QObject
{
    Q_OBJECT
public:
    // How the I/O panel reads a reply: too short to look at, a CRC that
    // does not match, CRC-valid but short of the block, the block.
    enum class Parse { Ignored, CrcFailed, TooShort, Ok };

    // What an exchange came to, for a front end that reports why it failed:
    // `detail` is the exception code, the answering slave or the length.
    struct Result
    {
        enum Kind { Ok, NoReply, CrcFailed, TooShort, Exception, WrongSlave, Mismatch, LineLost };
        Kind kind = NoReply;
        int detail = 0;
    };

    static constexpr int FirstWindowMs = 300;
    static constexpr int SecondWindowMs = 60;
    static constexpr int ReplySize = 53;

    ModbusIo(DeviceProtocol &protocol, Reporter &reporter, const RunState &state, QObject *parent = nullptr);

    static QByteArray readRequest(int slave);
    static QByteArray writeRequest(int slave, int output, bool on);
    // Checks and parses a reply of the I/O block.
    static Parse parseReply(const QByteArray &reply, IoSnapshot *snapshot);
    // The reply to a read, and the device's echo of a write, judged.
    static Result checkReadReply(const QByteArray &reply, int slave);
    static Result checkWriteEcho(const QByteArray &reply, const QByteArray &request);
    // A reply to `request` that is complete: the block or the echo it asks
    // for, or an exception reply, with a good CRC.
    static bool isWholeReply(const QByteArray &reply, const QByteArray &request);
    // "RTU读取失败，..." for a read that did not give the block.
    static QString readFailureText(const Result &result);
    // "DO1设置成功" or why it failed.
    static QString writeResultText(int output, const Result &result);

    // Starts a read; false with no channel open (the user is told) or when
    // the device is busy (an automatic read passes over a busy device in
    // silence: give it the Background kind).
    bool startRead(OperationRunner::Kind kind = OperationRunner::Kind::Foreground);
    bool isReading() const { return m_window.isActive(); }
    // Writes output k (1..4), now or, when the device is busy, as soon as
    // it is free, in a window of its own that takes the device's echo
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
    void readFinished(const ModbusIo::Result &result);
    void writeFinished(const ModbusIo::Result &result);
    // The same end of a write, with the output and the position it asked for.
    void outputWritten(int output, bool on, const ModbusIo::Result &result);
    void outputNotSent(int output, bool on);

private:
    bool loggingSend(const QByteArray &frame);
    bool startWindow(const QByteArray &request, OperationRunner::Kind kind);
    void collect();
    void takeArrived();
    void finish();
    void reportWrite(const Result &result);
    void reportRead(const QByteArray &reply);
    void sendQueuedOutputs();
    static QString timeStamp();

    DeviceProtocol &m_protocol;
    Reporter &m_reporter;
    const RunState &m_state;
    QTimer m_window;
    QTimer m_grace;
    QMetaObject::Connection m_arrivals;
    QMetaObject::Connection m_serialLost;
    QMetaObject::Connection m_tcpLost;
    bool m_lineLost = false;
    QByteArray m_request;
    QByteArray m_reply;
    bool m_secondWindow = false;
    // Outputs thrown while the device was busy: index k-1, -1 for none.
    int m_queuedOutputs[4] = {-1, -1, -1, -1};
    bool m_flushQueued = false;
};

Q_DECLARE_METATYPE(ModbusIo::Result)
