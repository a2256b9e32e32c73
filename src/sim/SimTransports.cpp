/*
 * Connects a SimulatedDevice to the program under test. PtyEndpoint makes a pseudo-terminal whose
 * slave path the program opens as its serial port; it feeds what arrives on the master side to the
 * device and writes the device's output back. TcpEndpoint accepts the maintenance connection and
 * does the same over a socket. Each endpoint passes on output addressed to itself or to the device
 * as a whole, and answers its own lineDropped by breaking the line. Pseudo-terminals exist only in
 * Unix builds; elsewhere open fails with a message.
 */
#include "sim/SimTransports.h"

#include "sim/SimulatedDevice.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#endif

PtyEndpoint::PtyEndpoint(SimulatedDevice *device, QObject *parent) : QObject(parent), m_device(device)
{
    connect(device, &SimulatedDevice::output, this, [this](const QByteArray &bytes, QObject *to) {
        if (to == this || to == m_device)
            write(bytes);
    });
    connect(device, &SimulatedDevice::lineDropped, this, [this](QObject *to) {
        if (to == this)
            hangUp();
    });
}

void PtyEndpoint::hangUp()
{
#ifdef Q_OS_UNIX
    // The program's side sees the line go, as when an adapter is pulled.
    delete m_notifier;
    m_notifier = nullptr;
    // The notifier goes first, so readAvailable cannot run on a closed descriptor; setting each
    // descriptor to -1 keeps the destructor from closing it again.
    for (int *fd : {&m_master, &m_slave})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
#endif
}

PtyEndpoint::~PtyEndpoint()
{
#ifdef Q_OS_UNIX
    if (!m_link.isEmpty())
        QFile::remove(m_link);
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
#endif
}

bool PtyEndpoint::isAvailable()
{
#ifdef Q_OS_UNIX
    return true;
#else
    return false;
#endif
}

bool PtyEndpoint::open(const QString &linkPath, QString *error)
{
#ifdef Q_OS_UNIX
    // Raw mode: bytes pass unaltered, with no echo or line editing.
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        *error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // The slave stays open here too, so the master does not see a hang-up
    // each time the program closes its port.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = QString::fromLocal8Bit(name);
    if (!linkPath.isEmpty()) {
        QFile::remove(linkPath);
        if (!QFile::link(m_path, linkPath)) {
            *error = QStringLiteral("cannot create the link %1").arg(linkPath);
            return false;
        }
        m_link = linkPath;
    }
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyEndpoint::readAvailable);
    m_device->greet(this);
    return true;
#else
    Q_UNUSED(linkPath)
    *error = QStringLiteral("pseudo-terminals are not available on this system");
    return false;
#endif
}

void PtyEndpoint::readAvailable()
{
#ifdef Q_OS_UNIX
    char buf[4096];
    for (;;) {
        // Each chunk read goes to the device at once; the loop stops when nothing is left or the
        // read fails.
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        m_device->feed(QByteArray(buf, int(n)), this);
    }
#endif
}

void PtyEndpoint::write(const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    qsizetype done = 0;
    int spins = 0;
    // A partial write goes on from where it stopped. A refused write waits 1 ms and tries again,
    // at most 1000 times; after that, the rest is not written.
    while (done < bytes.size() && spins < 1000) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else
            ++spins, usleep(1000);
    }
#else
    Q_UNUSED(bytes)
#endif
}

TcpEndpoint::TcpEndpoint(SimulatedDevice *device, QObject *parent)
    : QObject(parent), m_device(device), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // A newer connection replaces the current one, which is deleted later; startConnection
        // makes the device expect a password again.
        while (QTcpSocket *next = m_server->nextPendingConnection()) {
            if (m_peer)
                m_peer->deleteLater();
            m_peer = next;
            m_device->startConnection();
            m_device->greet(this);
            connect(next, &QTcpSocket::readyRead, this, [this, next] { m_device->feed(next->readAll(), this); });
            // A replaced connection that closes later leaves the newer peer in place.
            connect(next, &QTcpSocket::disconnected, this, [this, next] {
                if (m_peer == next)
                    m_peer = nullptr;
                next->deleteLater();
            });
        }
    });
    connect(device, &SimulatedDevice::output, this, [this](const QByteArray &bytes, QObject *to) {
        if ((to == this || to == m_device) && m_peer)
            m_peer->write(bytes);
    });
    connect(device, &SimulatedDevice::lineDropped, this, [this](QObject *to) {
        if (to != this || !m_peer)
            return;
        // Queued bytes go out first; a zero linger time then turns the abort into a reset.
        m_peer->flush();
#ifdef Q_OS_UNIX
        // A reset, not an orderly close: the connection breaks mid-reply.
        const linger reset{1, 0};
        ::setsockopt(int(m_peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#endif
        m_peer->abort();
    });
}

bool TcpEndpoint::listen(const QString &host, quint16 port, QString *error)
{
    if (!m_server->listen(QHostAddress(host), port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3").arg(host).arg(port).arg(m_server->errorString());
        return false;
    }
    return true;
}

quint16 TcpEndpoint::port() const
{
    return m_server->serverPort();
}
