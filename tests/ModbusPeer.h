#pragma once

#include "PtyPair.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <deque>

// A Modbus RTU slave that we did not write (libmodbus's or pymodbus's), on
// a pseudo-terminal, behind a relay in this process that can hold its
// replies back, pace the line at a baud rate, corrupt a byte, add bytes,
// answer twice or rewrite the answering address. The program opens port();
// the relay runs while the test's event loop does.
class ModbusPeer : public QObject
{
    Q_OBJECT
public:
    enum class Slave { Libmodbus, Pymodbus };

    // What the relay does to each reply of the slave.
    struct Faults
    {
        int delayMs = 0;    // held back this long before it goes on
        int paceBaud = 0;   // both directions at this speed (ten bits a byte); 0: at once
        int flipByte = -1;  // this byte of the reply gets its low bit flipped
        QByteArray trailing; // added after the reply
        bool twice = false; // the reply goes out two times
        int answerAs = 0;   // the reply's address byte (CRC made good again)
        int twiceAfterMs = 0; // with twice: the second this long after the first
    };

    ModbusPeer();
    ~ModbusPeer() override;

    // Starts the slave with its options ("--address", "5", ...); false when
    // it did not say it was ready.
    bool start(Slave slave, const QStringList &options = {});
    QString port() const { return m_program.slavePath(); }
    static QString name(Slave slave) { return slave == Slave::Libmodbus ? "libmodbus" : "pymodbus"; }

    Faults faults;
    // The requests the program sent, as the relay passed them on.
    QList<QByteArray> requests() const { return m_requests; }
    int writesSent() const;
    // Reads of the whole block the slave was sent.
    int reads() const { return int(m_requests.size()) - writesSent(); }

private:
    struct Pending
    {
        qint64 due; // ms on m_clock
        QByteArray bytes;
    };
    void relay();
    void schedule(std::deque<Pending> &queue, const QByteArray &bytes, qint64 from);
    void release(std::deque<Pending> &queue, PtyPair &to);
    QByteArray withFaults(QByteArray reply) const;

    PtyPair m_program; // the program's side
    PtyPair m_device;  // the slave's side
    QProcess m_slave;
    QTimer m_tick;
    QElapsedTimer m_clock;
    QByteArray m_fromProgram, m_fromSlave;
    qint64 m_programAt = 0, m_slaveAt = 0; // when each last sent something
    std::deque<Pending> m_toSlave, m_toProgram;
    qint64 m_lineFreeToSlave = 0, m_lineFreeToProgram = 0;
    QList<QByteArray> m_requests;
};
