#include "session/Session.h"

#include <QCoreApplication>

#include <QEventLoop>
#include <QTimer>

#include "link/HexCodec.h"
#include "link/TrafficText.h"
#include "session/AccessCodes.h"

#include <QFileInfo>
#include <QTime>

Session::Session(QObject *parent) : QObject(parent)
{
    ReceivePump &pump = m_link.pump();
    // "自动获取参数" listens at the speed and format it shows: the open port
    // is set to them, and a port reopened later keeps them.
    // A cancel holds until the operation it cancelled ends.
    connect(&operations(), &OperationRunner::cancelled, this, [this] { m_state.cancelRequested = true; });
    connect(&operations(), &OperationRunner::busyChanged, this, [this](bool busy) {
        if (!busy)
            m_state.cancelRequested = false;
    });
    m_maintenance.deviceValuesChanged = [this] {
        m_lists.main.markDeviceValuesStale();
        m_lists.interface.markDeviceValuesStale();
        m_state.servedChannel = channels::Unknown;
    };
    connect(&m_parameters, &ParameterIo::serialBoxesChosen, this, [this](const QString &baud, const QString &format) {
        if (m_link.channel().retuneSerial(baud, format)) {
            m_opened.baud = baud;
            m_opened.format = format;
            emit serialStatusText(QCoreApplication::translate("DeviceTexts", "%1打开成功,BaudRate=%2,参数=%3")
                                      .arg(m_opened.port.name, baud, format));
        }
    });
    connect(&pump, &ReceivePump::batchReceived, this, &Session::onBatchReceived);
    // The counters are shown while a channel is open: once it opens, and
    // CounterRefreshMs after a change, with whatever changed meanwhile (a few
    // times a second under a stream or a long send, no timer at all while
    // they stay as they are). A reset with no channel open shows at the next
    // opening.
    DeviceChannel &channel = m_link.channel();
    m_counterRefresh.setSingleShot(true);
    m_counterRefresh.setInterval(CounterRefreshMs);
    auto showCountersSoon = [this] {
        if (!m_counterRefresh.isActive())
            m_counterRefresh.start();
    };
    connect(&m_link, &DeviceLink::countersChanged, this, showCountersSoon);
    connect(&channel, &DeviceChannel::serialOpened, this, showCountersSoon);
    connect(&channel, &DeviceChannel::tcpConnected, this, showCountersSoon);
    connect(&m_counterRefresh, &QTimer::timeout, this, [this] {
        if (m_link.channel().isOpen())
            emit counterText(traffictext::counterLine(m_link.receivedByteCount(), m_link.sentByteCount()));
    });
    connect(&channel, &DeviceChannel::tcpConnecting, this,
            [this] { emit tcpStateText(QCoreApplication::translate("DeviceTexts", "TCP维护端口连接中...")); });
    connect(&channel, &DeviceChannel::tcpConnected, this, &Session::onTcpConnected);
    connect(&channel, &DeviceChannel::tcpDisconnected, this, &Session::onTcpDisconnected);
    connect(&channel, &DeviceChannel::serialLost, this, &Session::onSerialLost);
    connect(&m_ports, &PortWatcher::appeared, this, &Session::onPortAppeared);
    m_typedPathWatch.setInterval(ReopenRetryMs);
    connect(&m_typedPathWatch, &QTimer::timeout, this, &Session::lookForTypedPath);
}

Session::~Session()
{
    // The channel closes its TCP link and port when the link is destroyed,
    // after the reporter and the rest: its signals must not reach them.
    m_link.channel().disconnect(this);
    m_link.disconnect(this);
}

void Session::requestShutdown()
{
    m_state.shutdownRequested = true;
    operations().dropDeferred();
}

void Session::cancelOperation()
{
    operations().cancel();
}

void Session::forgetDevice()
{
    // What was known of a device belongs to its connection: the values it
    // reported or acknowledged, the channel it serves, the last result.
    m_state.servedChannel = channels::NotTold;
    m_lists.main.markDeviceValuesStale();
    m_lists.interface.markDeviceValuesStale();
    if (m_reporter.hasResult())
        m_reporter.clearResult();
}

void Session::onSerialLost()
{
    forgetDevice();
    // The port is gone: the window must not keep saying it is open.
    emit serialStatusText(QCoreApplication::translate("DeviceTexts", "串口未打开"));
    emit serialToggled(false);
    m_lost = m_opened;
    if (m_autoReconnect) {
        m_reporter.log(QStringLiteral("[串口%1已断开，设备重新接入后将自动重新打开]").arg(m_lost.port.name));
        // A typed path the system does not list (a link made by a rule or
        // by hand) never appears in the port list: it is looked for itself.
        if (m_ports.find(m_lost.port.name).location.isEmpty() && m_lost.port.name.contains(QLatin1Char('/')))
            m_typedPathWatch.start();
    }
}

void Session::lookForTypedPath()
{
    if (!m_autoReconnect || m_lost.port.name.isEmpty() || m_link.channel().isSerialOpen()) {
        m_typedPathWatch.stop();
        return;
    }
    if (!QFileInfo::exists(m_lost.port.name))
        return;
    m_typedPathWatch.stop();
    m_reopenTries = 0;
    reopenLostPort();
}

void Session::onPortAppeared(const PortInfo &port)
{
    if (!m_autoReconnect || m_lost.port.name.isEmpty() || !port.sameAdapter(m_lost.port))
        return;
    m_lost.port.name = port.name; // the system may have numbered it anew
    m_reopenTries = 0;
    reopenLostPort();
}

void Session::reopenLostPort()
{
    // A device node often appears before it can be opened (permissions
    // still being set, another program probing it): try for a few seconds.
    operations().whenIdle(
        [this] {
            if (m_link.channel().isSerialOpen() || m_lost.port.name.isEmpty())
                return; // opened by hand meanwhile
            const OpenedPort lost = m_lost;
            toggleSerialPort(lost.port.name, lost.baud, lost.format);
            if (m_link.channel().isSerialOpen()) {
                m_reporter.log(QStringLiteral("[串口%1已自动重新打开,BaudRate=%2,参数=%3]")
                                 .arg(lost.port.name, lost.baud, lost.format));
                emit serialReopened(lost.port.name);
            } else if (++m_reopenTries < MaxReopenTries) {
                QTimer::singleShot(ReopenRetryMs, this, &Session::reopenLostPort);
            } else {
                m_reporter.log(QStringLiteral("[串口%1自动重新打开失败：%2]").arg(lost.port.name, m_link.channel().openError()));
            }
        },
        &m_ports);
}

bool Session::loadScriptFile(const QString &path, QString *error)
{
    return m_script.loadScriptFile(path, error);
}

void Session::toggleSerialPort(const QString &portName, const QString &baudText, const QString &formatText)
{
    // Opening ends with a channel selection: a device operation.
    DeviceOperation op(operations());
    if (!op)
        return;
    const ScriptResult code = m_modbusOnly ? ScriptResult{} : m_script.getCmd(QStringLiteral("CMD_GETPARAM"));
    if (!code.ok) {
        m_reporter.reportScriptError(code.error);
        return;
    }
    m_state.altCodeFamily = code.text == QLatin1String("7000");
    m_state.channelOpened();

    if (m_link.channel().isSerialOpen()) {
        forgetDevice();
        m_link.channel().closeSerial();
        m_lost = {}; // closed by hand: not to be reopened
        emit serialStatusText(QCoreApplication::translate("DeviceTexts", "串口未打开"));
        emit serialToggled(false);
        return;
    }
    if (portName.isEmpty())
        return;

    if (m_link.channel().openSerial(portName, baudText, formatText)) {
        forgetDevice(); // another device may answer now
        m_lost = {};
        // What the system says of the adapter, to know it again.
        m_opened = {m_ports.find(portName), baudText, formatText};
        emit serialStatusText(QCoreApplication::translate("DeviceTexts", "%1打开成功,BaudRate=%2,参数=%3")
                                  .arg(portName, baudText, formatText));
        if (m_portWriteBack)
            m_files.writeBackPortSettings(portName, baudText, formatText);
        emit serialToggled(true);
        m_protocol.clearLine(); // what waited on the line is no reply to anything

    } else {
        emit serialStatusText(QCoreApplication::translate("DeviceTexts", "%1打开失败").arg(portName));
    }
    addressShownList();
}

void Session::addressShownList()
{
    // A new channel addresses the main list, unless the interface list is
    // the one on screen: the device is told that one, and once.
    const bool interfaceShown = m_state.activeChannel == channels::Interface && m_state.interfaceListShown;
    m_protocol.selectChannel(interfaceShown ? int(channels::Interface) : m_state.mainChannel);
    emit channelsReset();
}

void Session::connectMaintenance(const QString &host, const QString &password, quint16 port)
{
    if (m_link.channel().isTcpConnected())
        return;
    m_pendingPassword = gbk::encode(password);
    m_link.channel().connectTcp(host, port);
}

bool Session::connectMaintenanceAndWait(const QString &host, const QString &password, quint16 port, int limitMs)
{
    QEventLoop wait;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&m_link.channel(), &DeviceChannel::tcpConnected, &wait, &QEventLoop::quit);
    QObject::connect(&m_link.channel(), &DeviceChannel::tcpDisconnected, &wait, &QEventLoop::quit);
    connectMaintenance(host, password, port);
    if (!m_link.channel().isTcpConnected()) {
        limit.start(limitMs);
        wait.exec();
    }
    if (!m_link.channel().isTcpConnected())
        return false;
    // The channel selection after connecting runs meanwhile.
    m_protocol.settleLine(50, 2, 10);
    return m_link.channel().isTcpConnected();
}

void Session::disconnectMaintenance()
{
    m_tcpClosedByUser = m_link.channel().isTcpConnected();
    m_link.channel().disconnectTcp();
}

void Session::onTcpDisconnected()
{
    // A connection that never came up failed; one that was up was closed,
    // by the user or by the device's side, and the latter is worth a line
    // in the log.
    const char *text = "TCP维护端口连接失败";
    if (m_tcpEstablished && m_tcpClosedByUser) {
        text = QT_TRANSLATE_NOOP("DeviceTexts", "TCP维护端口已断开");
    } else if (m_tcpEstablished) {
        text = QT_TRANSLATE_NOOP("DeviceTexts", "TCP维护端口连接已断开");
        m_reporter.log(QStringLiteral("[TCP维护端口连接已断开]"));
    }
    if (m_tcpEstablished && !m_link.channel().isSerialOpen())
        forgetDevice();
    m_tcpEstablished = m_tcpClosedByUser = false;
    emit tcpStateText(QCoreApplication::translate("DeviceTexts", text));
}

void Session::onTcpConnected()
{
    // The maintenance service expects the password as raw bytes, once per
    // connection, before any frame; it goes to the socket even while the
    // serial port is open.
    if (!m_pendingPassword.isEmpty())
        m_link.channel().sendOnTcp(m_pendingPassword);
    m_tcpEstablished = true;
    emit tcpStateText(QCoreApplication::translate("DeviceTexts", "TCP维护端口连接成功"));
    // The connection may come up while an operation waits for its reply: the
    // channel state changes once the device is free, never under it.
    operations().whenIdle([this] {
        m_state.channelOpened();
        if (!m_link.channel().isSerialOpen())
            forgetDevice(); // the device reached is the one on the link
        addressShownList();
    });
}

bool Session::applyAccessCode(const QString &typed)
{
    const int level = accesscodes::levelFor(typed);
    if (level == 0)
        return false;
    m_state.accessCodeAccepted = true;
    m_state.accessLevel = AccessLevel(level);
    return true;
}

void Session::onBatchReceived(const QByteArray &bytes)
{
    if (m_state.tracesTraffic())
        m_reporter.log(TrafficKind::DataReceived, traffictext::upTrace(bytes), bytes);
    if (m_state.receiveRoute != ReceiveRoute::Dialogue) {
        // Out of transparent mode the device's bytes are only traced, and
        // not counted: the counter totals the transparent dialogue. The
        // dialogue says once why it shows nothing, instead of staying silent.
        if (!m_routeNoteShown)
            m_reporter.dialogue(QCoreApplication::translate("DeviceTexts",
                                                            "（设备不在透明传输模式，收到的 %1 字节只记入日志）")
                                    .arg(bytes.size()));
        m_routeNoteShown = true;
        return;
    }
    m_routeNoteShown = false;
    const QString text = m_dialogueDecoder.decode(traffictext::zerosAsOnes(bytes));
    m_reporter.dialogue(TrafficKind::DataReceived, traffictext::receivedLine(QTime::currentTime(), bytes, text, m_state.showHex),
                        bytes);
    m_link.addReceivedBytes(quint32(bytes.size()));
}
