/*
 * Wraps openpty for tests: the master stays with the test and is non-blocking, and the slave's
 * path is what the program opens as its port. Raw termios keeps bytes unchanged.
 */
#include "PtyPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    int slave = -1;
    char name[256] = {};
    termios raw{};
    // Raw mode turns off echo and character translation, so Modbus bytes pass through untouched.
    cfmakeraw(&raw);
    // On failure m_master stays -1, so isValid is false and reads and writes do nothing.
    if (openpty(&m_master, &slave, name, &raw, nullptr) != 0) {
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Keeping the slave open stops the master from reporting a hang-up
    // between the program's open and close calls.
    m_slaveKeep = slave;
    // Non-blocking lets read return at once when nothing is waiting, which read and readAvailable
    // depend on.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    closeMaster();
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
}

void PtyPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else
            QThread::msleep(1);
    }
}

QByteArray PtyPair::read(int count, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (out.size() < count && clock.elapsed() < timeoutMs) {
        char buf[4096];
        const ssize_t n = m_master >= 0 ? ::read(m_master, buf, sizeof buf) : -1;
        if (n > 0) {
            out.append(buf, int(n));
            continue;
        }
        // The program under test shares this thread, so events must run for it to write anything.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return out;
}

QByteArray PtyPair::readAvailable()
{
    QByteArray out;
    char buf[4096];
    ssize_t n;
    while (m_master >= 0 && (n = ::read(m_master, buf, sizeof buf)) > 0)
        out.append(buf, int(n));
    return out;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Resetting to -1 makes later calls, and the destructor, skip the already closed descriptors.
    m_master = -1;
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    m_slaveKeep = -1;
}
