#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

// A serial port as the system knows it: the name the port list shows and
// opens, and what the system says of the adapter (may be empty).
struct PortInfo
{
    QString name;
    QString description;
    QString serialNumber;
    QString location; // the device path ("/dev/ttyUSB0"); empty when not known
    bool operator==(const PortInfo &o) const
    {
        return name == o.name && description == o.description && serialNumber == o.serialNumber
               && location == o.location;
    }
    // Whether `nameOrPath` (a list entry or a typed path) means this port.
    bool isCalled(const QString &nameOrPath) const
    {
        return !nameOrPath.isEmpty() && (nameOrPath == name || nameOrPath == location);
    }
    // "ttyUSB0  (USB-Serial Controller, SN A1B2)": the name first.
    QString label() const;
    // The same adapter: by its serial number where both have one, else by name.
    bool sameAdapter(const PortInfo &o) const;
};

// Follows the system's serial ports while the program runs: adapters that
// appear or vanish are reported within one polling step, with no port
// opened to find out. A step reads the port list only when the device nodes
// changed: reading it every step kept an idle window at 2 % of a core.
class PortWatcher : public QObject
{
    Q_OBJECT
public:
    using Source = std::function<QVector<PortInfo>()>;
    using Nodes = std::function<QStringList()>;

    // The system's ports (QSerialPortInfo), sorted by name. Costly: about
    // 10 ms of processor time, reading every terminal's attributes.
    static QVector<PortInfo> systemPorts();
    // What changes when an adapter comes or goes or the system has finished
    // naming it: the device nodes and the serial links to them. Cheap;
    // empty where the system has no such folder.
    static QStringList systemPortNodes();

    explicit PortWatcher(QObject *parent = nullptr);
    // Tests drive the list through `source`; without `nodes` every step
    // reads it.
    void setSource(Source source, Nodes nodes = {})
    {
        m_source = std::move(source);
        m_nodes = std::move(nodes);
    }
    void start(int intervalMs = 500);
    void stop() { m_timer.stop(); }
    // Looks now (also done by the timer).
    void poll();
    QVector<PortInfo> ports() const { return m_ports; }
    // What the system says of the port called `nameOrPath` (the name or
    // the path alone when it says nothing).
    PortInfo find(const QString &nameOrPath) const;

signals:
    void appeared(const PortInfo &port);
    void vanished(const PortInfo &port);
    void changed(const QVector<PortInfo> &ports);

private:
    Source m_source = &PortWatcher::systemPorts;
    Nodes m_nodes = &PortWatcher::systemPortNodes;
    QStringList m_lastNodes;
    QVector<PortInfo> m_ports;
    bool m_polled = false;
    QTimer m_timer;
};
