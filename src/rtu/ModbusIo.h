#pragma once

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
// came) with the receive pump held, so the window never freezes.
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

    // Starts a read; false when another exchange is in progress.
    bool startRead();
    bool isReading() const { return m_reading; }
    // Sends the write request for output k (1..4).
    void switchOutput(int output, bool on);

signals:
    void inputsRead(const IoSnapshot &snapshot);
    void readFinished();

private:
    void loggingSend(const QByteArray &frame);
    void collect(bool second);
    void finish();
    static QString timeStamp();

    Session &m_session;
    QTimer m_window;
    QByteArray m_reply;
    bool m_reading = false;
    bool m_secondWindow = false;
};
