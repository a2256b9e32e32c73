#include "link/DeviceChannel.h"

#include <QFile>
#include <QFileInfo>

#include <QCollator>
#include <QSerialPortInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#endif

DeviceChannel::DeviceChannel(QObject *parent) : QObject(parent)
{
    connect(&m_serial, &QSerialPort::errorOccurred, this, &DeviceChannel::onSerialError);
    connect(&m_tcp, &QAbstractSocket::stateChanged, this, &DeviceChannel::onTcpStateChanged);
    // TCP errors never reach the user as such: the state label tells.
    connect(&m_tcp, &QAbstractSocket::errorOccurred, this, [] {});
    connect(&m_serial, &QIODevice::bytesWritten, this, &DeviceChannel::bytesWritten);
    connect(&m_serial, &QIODevice::readyRead, this, &DeviceChannel::dataArrived);
    connect(&m_tcp, &QIODevice::readyRead, this, &DeviceChannel::dataArrived);
    connect(&m_tcp, &QIODevice::bytesWritten, this, &DeviceChannel::bytesWritten);
}

bool DeviceChannel::sendBytes(const QByteArray &bytes)
{
    if (m_serial.isOpen())
        return m_serial.write(bytes) == bytes.size();
    return sendOnTcp(bytes);
}

bool DeviceChannel::sendOnTcp(const QByteArray &bytes)
{
    return isTcpConnected() && m_tcp.write(bytes) == bytes.size();
}

QByteArray DeviceChannel::drainInput()
{
    // A zero wait takes in what the system holds but Qt has not read yet.
    if (m_serial.isOpen()) {
        m_serial.waitForReadyRead(0);
        return m_serial.readAll();
    }
    if (isTcpConnected()) {
        m_tcp.waitForReadyRead(0);
        return m_tcp.readAll();
    }
    return {};
}

qint64 DeviceChannel::bytesToWrite() const
{
    if (m_serial.isOpen())
        return m_serial.bytesToWrite();
    return isTcpConnected() ? m_tcp.bytesToWrite() : 0;
}

qint64 DeviceChannel::writeNow(const QByteArray &bytes)
{
    if (!isOpen())
        return -1;
    if (bytesToWrite() > 0 || bytes.isEmpty())
        return 0;
#ifdef Q_OS_UNIX
    qint64 n;
    if (m_serial.isOpen())
        n = ::write(int(m_serial.handle()), bytes.constData(), size_t(bytes.size()));
    else
        n = ::send(int(m_tcp.socketDescriptor()), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        // The peer is gone (a closed pseudo-terminal, a reset connection):
        // the path is closed now, as a failed read closes it.
        if (m_serial.isOpen()) {
            m_serial.close();
            m_serial.clearError();
            emit serialLost();
        } else {
            m_tcp.abort();
        }
        return -1;
    }
    if (n > 0)
        emit bytesWritten(n);
    return n;
#else
    // Elsewhere through the buffer: taken is then not yet sent.
    return sendBytes(bytes) ? bytes.size() : -1;
#endif
}

bool DeviceChannel::pollBytes(QByteArray *bytes)
{
    bytes->clear();
    if (m_serial.isOpen())
        *bytes = m_serial.readAll();
    else if (isTcpConnected())
        *bytes = m_tcp.readAll();
    return !bytes->isEmpty();
}

bool DeviceChannel::isSerialOpen() const { return m_serial.isOpen(); }

bool DeviceChannel::isTcpConnected() const
{
    return m_tcp.state() == QAbstractSocket::ConnectedState;
}

bool DeviceChannel::openSerial(const QString &name, const QString &baudText, const QString &formatText)
{
    if (m_serial.isOpen())
        m_serial.close();
    m_format = serialsettings::formatFromText(formatText, m_format);
    m_serial.setPortName(portPath(name));
    m_serial.setBaudRate(serialsettings::baudFromText(baudText));
    m_serial.setDataBits(m_format.dataBits);
    m_serial.setParity(m_format.parity);
    m_serial.setStopBits(m_format.stopBits);
    m_serial.setFlowControl(QSerialPort::NoFlowControl);
    m_closeScheduled = false;
    m_wakeAfter = 1;
    m_openError.clear();
    if (!m_serial.open(QIODevice::ReadWrite)) {
        m_openError = m_serial.errorString();
#ifdef Q_OS_UNIX
        // Refused though the user may read and write it: another connection
        // holds the lock file of that name.
        const QString path = portPath(name);
        const QString file = path.contains(QLatin1Char('/')) ? path : QStringLiteral("/dev/") + path;
        if (m_serial.error() == QSerialPort::PermissionError
            && ::access(QFile::encodeName(file).constData(), R_OK | W_OK) == 0)
            m_openError = inUseText();
#endif
        m_serial.clearError();
        return false;
    }
#ifdef Q_OS_UNIX
    // One device, one session: the lock is the device's own (not its
    // name's), so a link, another spelling or another program that opened
    // it the same way all find it taken.
    if (::flock(int(m_serial.handle()), LOCK_EX | LOCK_NB) != 0) {
        m_openError = errno == EWOULDBLOCK ? inUseText() : QString::fromLocal8Bit(std::strerror(errno));
        m_serial.close();
        m_serial.clearError();
        return false;
    }
#endif
    // Pseudo-terminals and some adapters have no modem lines: the calls fail
    // with "Inappropriate ioctl", which does not affect the data path.
    m_serial.setDataTerminalReady(false);
    m_serial.setRequestToSend(true);
    m_serial.clearError();
    emit serialOpened();
    return true;
}

QString DeviceChannel::inUseText()
{
    return tr("串口正被另一个连接或程序使用");
}

bool DeviceChannel::retuneSerial(const QString &baudText, const QString &formatText)
{
    if (!m_serial.isOpen())
        return false;
    m_format = serialsettings::formatFromText(formatText, m_format);
    m_wakeAfter = 1; // the port sets all of its terminal settings again
    const bool set = m_serial.setBaudRate(serialsettings::baudFromText(baudText))
                     && m_serial.setDataBits(m_format.dataBits) && m_serial.setParity(m_format.parity)
                     && m_serial.setStopBits(m_format.stopBits);
    m_serial.clearError();
    return set;
}

void DeviceChannel::wakeAfterBytes(int count)
{
    count = qBound(1, count, 255);
    if (count == m_wakeAfter || !m_serial.isOpen())
        return;
#ifdef Q_OS_UNIX
    // With no inter-byte time set, the terminal reports itself readable
    // only once the minimum count of bytes waits; a read still returns
    // whatever is there.
    termios t{};
    const int fd = int(m_serial.handle());
    if (::tcgetattr(fd, &t) != 0)
        return;
    if (m_wakeAfter == 1)
        m_restingMin = t.c_cc[VMIN];
    t.c_cc[VMIN] = cc_t(count == 1 ? m_restingMin : count);
    if (::tcsetattr(fd, TCSANOW, &t) == 0)
        m_wakeAfter = count;
#endif
}

bool DeviceChannel::splitAddress(const QString &text, QString *host, QString *portText)
{
    host->clear();
    portText->clear();
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return false;
        *host = text.mid(1, close - 1);
        *portText = rest.mid(1);
        if (!rest.isEmpty() && portText->isEmpty())
            return false;
    } else if (text.count(QLatin1Char(':')) > 1) {
        *host = text;
    } else {
        *host = text.section(QLatin1Char(':'), 0, 0);
        if (text.contains(QLatin1Char(':'))) {
            *portText = text.section(QLatin1Char(':'), 1);
            if (portText->isEmpty())
                return false;
        }
    }
    return !host->isEmpty() && !host->contains(QLatin1Char('[')) && !host->contains(QLatin1Char(']'));
}

QString DeviceChannel::addressText(const QString &host, quint16 port)
{
    return (host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host) + QStringLiteral(":%1").arg(port);
}

void DeviceChannel::closeSerial()
{
    if (m_serial.isOpen())
        m_serial.close();
    m_serial.clearError();
}

bool DeviceChannel::flush(int stallMs)
{
    // One wait returns after the first bytes have left: go on while each
    // wait sees progress.
    for (QIODevice *device : {static_cast<QIODevice *>(&m_serial), static_cast<QIODevice *>(&m_tcp)}) {
        while (device->isOpen() && device->bytesToWrite() > 0)
            if (!device->waitForBytesWritten(stallMs))
                break;
    }
    return bytesToWrite() == 0;
}

void DeviceChannel::connectTcp(const QString &host, quint16 port)
{
    if (m_tcp.state() != QAbstractSocket::UnconnectedState)
        return;
    m_tcp.connectToHost(host, port);
}

void DeviceChannel::disconnectTcp()
{
    if (isTcpConnected())
        m_tcp.disconnectFromHost();
}

QString DeviceChannel::portPath(const QString &name)
{
#ifdef Q_OS_UNIX
    const QFileInfo info(name);
    const bool bare = !name.contains(QLatin1Char('/'));
    if (info.isRelative() && (!bare || (!QFileInfo::exists(QStringLiteral("/dev/") + name) && info.exists())))
        return info.absoluteFilePath();
#endif
    return name;
}

bool DeviceChannel::canOpenSerial(const QString &name)
{
    QSerialPort probe(name);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return true;
}

QStringList DeviceChannel::probeSerialPorts()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        if (canOpenSerial(info.portName()))
            names << info.portName();
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(),
              [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return names;
}

void DeviceChannel::onSerialError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // A vanished peer makes the port report the same error again and again
    // until it is closed. Close once, after the port has finished its own
    // handling of the failed read.
    if (m_closeScheduled || !m_serial.isOpen())
        return;
    m_closeScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_serial.isOpen()) {
                m_serial.close();
                m_serial.clearError();
                emit serialLost();
            }
        },
        Qt::QueuedConnection);
}

void DeviceChannel::onTcpStateChanged(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        if (!m_tcpWasActive) {
            m_tcpWasActive = true;
            emit tcpConnecting();
        }
        break;
    case QAbstractSocket::ConnectedState:
        emit tcpConnected();
        break;
    case QAbstractSocket::UnconnectedState:
        if (m_tcpWasActive) {
            m_tcpWasActive = false;
            emit tcpDisconnected();
        }
        break;
    default:
        break;
    }
}
