#pragma once

#include "session/OperationRunner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class Session;

// What one read of the I/O block found.
struct IoSnapshot
{
    float analogue[8] = {};
    quint8 digitalIn[4] = {};
    quint8 digitalOut[4] = {};
};

// The Modbus RTU master for the device's I/O block: 24 holding registers
// read with function 3, one output register written with function 16.
// A read is a timer-driven window (300 ms, then 60 ms more when something
// came) with the receive pump held, so the window never freezes. The window
// is a device operation that yields for its whole length; an output thrown
// while the device is busy is written once it is free again.
class ModbusIo : public QObject
{
    Q_OBJECT
public:
    enum class Parse { Ignored, CrcFailed, TooShort, Ok };

    static constexpr int FirstWindowMs = 300;
    static constexpr int SecondWindowMs = 60;
    static constexpr int ReplySize = 53;

    explicit ModbusIo(Session &session, QObject *parent = nullptr);

    static QByteArray readRequest(int slave);
    static QByteArray writeRequest(int slave, int output, bool on);
    // Checks and parses a reply of the I/O block.
    static Parse parseReply(const QByteArray &reply, IoSnapshot *snapshot);

    // Starts a read; false when the device is busy (an automatic read
    // passes over a busy device in silence: give it the Background kind).
    bool startRead(OperationRunner::Kind kind = OperationRunner::Kind::Foreground);
    bool isReading() const { return m_reading; }
    // Sends the write request for output k (1..4), now or, when the device
    // is busy, as soon as it is free. A read that ends meanwhile reports the
    // output as thrown, so the rockers do not jump back.
    void switchOutput(int output, bool on);

signals:
    void inputsRead(const IoSnapshot &snapshot);
    void readFinished();

private:
    void loggingSend(const QByteArray &frame);
    void collect(bool second);
    void finish();
    void sendQueuedOutputs();
    static QString timeStamp();

    Session &m_session;
    QTimer m_window;
    QByteArray m_reply;
    bool m_reading = false;
    bool m_secondWindow = false;
    // Outputs thrown while the device was busy: index k-1, -1 for none.
    int m_queuedOutputs[4] = {-1, -1, -1, -1};
    bool m_flushQueued = false;
};
