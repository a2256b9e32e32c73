#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class SimulatedDevice;

// The device end of a pseudo-terminal: the program opens devicePath() as
// its serial port. Only where the system has pseudo-terminals.
class PtyEndpoint : public QObject
{
    Q_OBJECT
public:
    explicit PtyEndpoint(SimulatedDevice *device, QObject *parent = nullptr);
    ~PtyEndpoint() override;

    static bool isAvailable();
    // Creates the pair; with a link path, also a symbolic link to it.
    bool open(const QString &linkPath, QString *error);
    QString devicePath() const { return m_path; }

private:
    void readAvailable();
    void write(const QByteArray &bytes);
    void hangUp();

    SimulatedDevice *m_device;
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QString m_link;
    QSocketNotifier *m_notifier = nullptr;
};

// The device's TCP maintenance service: one connection at a time.
class TcpEndpoint : public QObject
{
    Q_OBJECT
public:
    explicit TcpEndpoint(SimulatedDevice *device, QObject *parent = nullptr);
    bool listen(const QString &host, quint16 port, QString *error);
    quint16 port() const;

private:
    SimulatedDevice *m_device;
    QTcpServer *m_server;
    QTcpSocket *m_peer = nullptr;
};
