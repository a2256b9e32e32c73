#include "session/Session.h"

#include <QEventLoop>
#include <QTimer>

#include "link/HexCodec.h"
#include "link/TrafficText.h"
#include "session/AccessCodes.h"

#include <QTime>

Session::Session(QObject *parent)
    : QObject(parent),
      m_pump([this] { return m_channel.isOpen(); },
             [this](QByteArray *bytes) { return m_channel.pollBytes(bytes); })
{
    for (ParameterTable *table : {&mainList, &interfaceList}) {
        table->setPendingCheck([this](const QString &number) { return isPending(number); });
        connect(this, &Session::pendingChanged, table, &ParameterTable::refreshStates);
    }
    connect(&m_pump, &ReceivePump::batchReceived, this, &Session::onBatchReceived);
    connect(&m_pump, &ReceivePump::idleTick, this, [this] {
        emit counterText(traffictext::counterLine(m_receivedByteCount, m_sentByteCount));
    });
    connect(&m_channel, &DeviceChannel::tcpConnecting, this,
            [this] { emit tcpStateText(QStringLiteral("TCP维护端口连接中...")); });
    connect(&m_channel, &DeviceChannel::tcpConnected, this, &Session::onTcpConnected);
    connect(&m_channel, &DeviceChannel::tcpDisconnected, this,
            [this] { emit tcpStateText(QStringLiteral("TCP维护端口连接失败")); });
    connect(&m_channel, &DeviceChannel::serialLost, this, &Session::onSerialLost);
    connect(&m_ports, &PortWatcher::appeared, this, &Session::onPortAppeared);
    connect(&m_operations, &OperationRunner::refused, this, [this] { emit logLine(busyText()); });
}

void Session::reportScriptError(const QString &error)
{
    ++m_scriptFailures;
    emit inform(error);
}

QString Session::busyText()
{
    return QStringLiteral("[设备正忙，请等待当前操作完成后再试]");
}

bool Session::confirm(const QString &caption, const QString &text)
{
    OperationYield yield(m_operations);
    return ask(caption, text);
}

void Session::requestShutdown()
{
    shutdownRequested = true;
    m_operations.dropDeferred();
}

void Session::onSerialLost()
{
    // The port is gone: the window must not keep saying it is open.
    emit serialStatusText(QStringLiteral("串口未打开"));
    emit serialToggled(false);
    m_lost = m_opened;
    if (autoReconnect)
        emit logLine(QStringLiteral("[串口%1已断开，设备重新接入后将自动重新打开]").arg(m_lost.port.name));
}

void Session::onPortAppeared(const PortInfo &port)
{
    if (!autoReconnect || m_lost.port.name.isEmpty() || !port.sameAdapter(m_lost.port))
        return;
    m_lost.port.name = port.name; // the system may have numbered it anew
    m_reopenTries = 0;
    reopenLostPort();
}

void Session::reopenLostPort()
{
    // A device node often appears before it can be opened (permissions
    // still being set, another program probing it): try for a few seconds.
    m_operations.whenIdle(
        [this] {
            if (m_channel.isSerialOpen() || m_lost.port.name.isEmpty())
                return; // opened by hand meanwhile
            const OpenedPort lost = m_lost;
            toggleSerialPort(lost.port.name, lost.baud, lost.format);
            if (m_channel.isSerialOpen()) {
                emit logLine(QStringLiteral("[串口%1已自动重新打开,BaudRate=%2,参数=%3]")
                                 .arg(lost.port.name, lost.baud, lost.format));
                emit serialReopened(lost.port.name);
            } else if (++m_reopenTries < MaxReopenTries) {
                QTimer::singleShot(ReopenRetryMs, this, &Session::reopenLostPort);
            } else {
                emit logLine(QStringLiteral("[串口%1自动重新打开失败：%2]").arg(lost.port.name, m_channel.openError()));
            }
        },
        &m_ports);
}

bool Session::loadScriptFile(const QString &path, QString *error)
{
    return m_script.loadScriptFile(path, error);
}

void Session::resetChannelState()
{
    accessLevel = 1;
    activeChannel = interfaceListShown ? -1 : mainChannel;
}

void Session::toggleSerialPort(const QString &portName, const QString &baudText, const QString &formatText)
{
    // Opening ends with a channel selection: a device operation.
    DeviceOperation op(m_operations);
    if (!op)
        return;
    const ScriptResult code = m_script.getCmd(QStringLiteral("CMD_GETPARAM"));
    if (!code.ok) {
        reportScriptError(code.error);
        return;
    }
    altCodeFamily = code.text == QLatin1String("7000");
    resetChannelState();

    if (m_channel.isSerialOpen()) {
        m_channel.closeSerial();
        m_lost = {}; // closed by hand: not to be reopened
        emit serialStatusText(QStringLiteral("串口未打开"));
        emit serialToggled(false);
        return;
    }
    if (portName.isEmpty())
        return;

    if (m_channel.openSerial(portName, baudText, formatText)) {
        m_lost = {};
        // What the system says of the adapter, to know it again.
        m_opened = {m_ports.find(portName), baudText, formatText};
        emit serialStatusText(QStringLiteral("%1打开成功,BaudRate=%2,参数=%3")
                                  .arg(portName, baudText, formatText));
        if (portWriteBack)
            m_files.writeBackPortSettings(portName, baudText, formatText);
        emit serialToggled(true);
        m_protocol.clearLine(); // what waited on the line is no reply to anything

    } else {
        emit serialStatusText(portName + QStringLiteral("打开失败"));
    }
    m_protocol.selectChannel(mainChannel);
    emit channelsReset();
}

void Session::connectMaintenance(const QString &host, const QString &password, quint16 port)
{
    if (m_channel.isTcpConnected())
        return;
    m_pendingPassword = gbk::encode(password);
    m_channel.connectTcp(host, port);
}

bool Session::connectMaintenanceAndWait(const QString &host, const QString &password, quint16 port, int limitMs)
{
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&m_channel, &DeviceChannel::tcpConnected, &wait, &QEventLoop::quit);
    QObject::connect(&m_channel, &DeviceChannel::tcpDisconnected, &wait, &QEventLoop::quit);
    connectMaintenance(host, password, port);
    if (!m_channel.isTcpConnected()) {
        limit.start(limitMs);
        wait.exec();
    }
    if (!m_channel.isTcpConnected())
        return false;
    // The channel selection after connecting runs meanwhile.
    m_protocol.settleLine(50, 2, 10);
    return m_channel.isTcpConnected();
}

void Session::disconnectMaintenance()
{
    m_channel.disconnectTcp();
}

void Session::onTcpConnected()
{
    // The maintenance service expects the password as raw bytes, once per
    // connection, before any frame; it goes to the socket even while the
    // serial port is open.
    if (!m_pendingPassword.isEmpty())
        m_channel.sendOnTcp(m_pendingPassword);
    emit tcpStateText(QStringLiteral("TCP维护端口连接成功"));
    // The connection may come up while an operation waits for its reply: the
    // channel state changes once the device is free, never under it.
    m_operations.whenIdle([this] {
        resetChannelState();
        m_protocol.selectChannel(mainChannel);
        emit channelsReset();
    });
}

bool Session::applyAccessCode(const QString &typed)
{
    const int level = accesscodes::levelFor(typed);
    if (level == 0)
        return false;
    accessCodeAccepted = true;
    accessLevel = level;
    return true;
}

bool Session::requireOpenChannel()
{
    if (m_channel.isOpen())
        return true;
    emit inform(QStringLiteral("数据通道未打开，请先打开串口或建立TCP链接"));
    return false;
}

void Session::onBatchReceived(const QByteArray &bytes)
{
    if (accessLevel == 1)
        emit logLine(traffictext::upTrace(bytes));
    if (receiveRoute != 0)
        return;
    const QString text = m_dialogueDecoder.decode(traffictext::zerosAsOnes(bytes));
    emit dialogueLine(traffictext::receivedLine(QTime::currentTime(), bytes, text, showHex));
    m_receivedByteCount += quint32(bytes.size());
}

void Session::addPending(const QString &number)
{
    m_lastEdit.insert(number.toUpper(), ++m_editCount);
    if (isPending(number))
        return;
    pendingChanges << number;
    emit pendingChanged();
}

void Session::removePending(const QString &number)
{
    const qsizetype before = pendingChanges.size();
    pendingChanges.removeIf([&number](const QString &n) { return n.compare(number, Qt::CaseInsensitive) == 0; });
    if (pendingChanges.size() != before)
        emit pendingChanged();
}

void Session::clearPending()
{
    if (pendingChanges.isEmpty())
        return;
    pendingChanges.clear();
    emit pendingChanged();
}

bool Session::isPending(const QString &number) const
{
    return pendingChanges.contains(number, Qt::CaseInsensitive);
}
