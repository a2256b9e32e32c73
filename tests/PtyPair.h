#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair for tests: the program opens slavePath() as its
// serial port, the test plays the device on the master side.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    void write(const QByteArray &bytes);
    // Reads what the program wrote, processing events for up to timeoutMs
    // until at least `count` bytes have arrived.
    QByteArray read(int count, int timeoutMs = 2000);
    // What the program wrote and is there now; never waits.
    QByteArray readAvailable();
    // The device vanishes: the master side is closed.
    void closeMaster();

private:
    int m_master = -1;
    int m_slaveKeep = -1;
    QString m_slavePath;
};
