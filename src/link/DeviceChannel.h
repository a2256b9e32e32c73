#pragma once

#include "link/SerialSettings.h"

#include <QObject>
#include <QSerialPort>
#include <QStringList>
#include <QTcpSocket>

// The one byte path to the device: a serial port, or the device's TCP
// maintenance service. The serial port wins when both are open. Reception is
// polled: bytes wait in the port's or the socket's buffer until pollBytes().
class DeviceChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 MaintenancePort = 8888;

    explicit DeviceChannel(QObject *parent = nullptr);

    // True when an open path took every byte (it may still be on its way).
    bool sendBytes(const QByteArray &bytes);
    bool pollBytes(QByteArray *bytes);
    // The TCP maintenance link only, whether or not the serial port is open:
    // the maintenance password belongs to the socket.
    bool sendOnTcp(const QByteArray &bytes);
    // Whatever is waiting on the line right now, read without waiting.
    QByteArray drainInput();
    // Bytes taken by sendBytes() that have not yet left for the line.
    qint64 bytesToWrite() const;
    // Hands bytes straight to the system, without waiting and without a
    // buffer of the program's own: returns how many it took (0 while the
    // line takes nothing, or while earlier bytes still wait in the
    // program's buffer), -1 without an open path or on an error. What was
    // taken leaves even if the program stops sending, so a count of it is
    // what the peer gets.
    qint64 writeNow(const QByteArray &bytes);

    bool isSerialOpen() const;
    bool isTcpConnected() const;
    bool isOpen() const { return isSerialOpen() || isTcpConnected(); }

    // Opens the serial port `name` (a COM name or a device path). Speed and
    // format come from the baud and format box texts. RTS is raised where the
    // device allows it; pseudo-terminals do not, which is no failure.
    bool openSerial(const QString &name, const QString &baudText, const QString &formatText);
    // Why the last openSerial() failed, in the system's words.
    QString openError() const { return m_openError; }
    void closeSerial();
    // Sets the open serial port to another speed and format (the box
    // texts), keeping it open. False when no port is open or the port
    // refuses the setting.
    bool retuneSerial(const QString &baudText, const QString &formatText);
    int serialBaudRate() const { return m_serial.baudRate(); }
    SerialFormat serialFormat() const { return m_format; }

    // A serial line wakes the program only once `count` bytes wait (at
    // most 255, the terminal's limit) instead of at every few bytes the
    // line delivers, so a reply whose length is known is taken in one
    // piece. 1 wakes it at every byte again. Nothing over TCP.
    void wakeAfterBytes(int count);

    // Waits until every written byte has left, or until no byte has left
    // for `stallMs` (a program about to end). False when some remain.
    bool flush(int stallMs);

    void connectTcp(const QString &host, quint16 port = MaintenancePort);
    // Why the last connection attempt failed or the connection ended.
    QString tcpError() const { return m_tcp.errorString(); }
    void disconnectTcp();

    // Serial devices the system reports that can be opened right now, in a
    // stable order (COM2 before COM10, ttyS2 before ttyS10).
    // Whether the port opens now (it is closed again at once).
    // The port a user's name stands for: a relative path is the working
    // folder's; a bare name is the system's ("ttyUSB0"), unless only the
    // working folder has it.
    static QString portPath(const QString &name);
    // Why a port another connection holds did not open.
    static QString inUseText();
    static bool canOpenSerial(const QString &name);
    // Splits "HOST:PORT", "[IPV6]:PORT", "HOST", "[IPV6]" or a bare IPv6
    // address (more than one colon, no brackets: all of it is the host).
    // The port text is empty when none is given; the caller checks it.
    // False for an empty host or unbalanced brackets.
    static bool splitAddress(const QString &text, QString *host, QString *portText);
    // HOST:PORT, an IPv6 host in brackets.
    static QString addressText(const QString &host, quint16 port);
    static QStringList probeSerialPorts();

signals:
    void tcpConnecting();
    void tcpConnected();
    // The connection ended, by either side, or a connection attempt failed.
    void tcpDisconnected();
    // openSerial() succeeded.
    void serialOpened();
    // The serial port was closed because the device stopped answering reads
    // (unplugged adapter, vanished peer).
    void serialLost();
    // Bytes that left for the line (serial port or socket).
    void bytesWritten(qint64 count);
    // Bytes came in and wait for pollBytes().
    void dataArrived();

private:
    void onSerialError(QSerialPort::SerialPortError error);
    void onTcpStateChanged(QAbstractSocket::SocketState state);

    QSerialPort m_serial;
    QTcpSocket m_tcp;
    SerialFormat m_format;
    QString m_openError;
    bool m_closeScheduled = false;
    // The bytes that wake the program (see wakeAfterBytes), and what the
    // port had set before the first change.
    int m_wakeAfter = 1;
    int m_restingMin = 0;
    bool m_tcpWasActive = false;
};
