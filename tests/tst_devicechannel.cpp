/*
 * Tests the device link from the text settings up to the session. Table-driven rows check how baud
 * and format text map to serial settings. A pseudo-terminal stands in for the serial device, and a
 * loopback TCP server stands in for the maintenance service. Through them the tests check which
 * path carries traffic when both are open, how the maintenance password is sent, which state texts
 * each connection outcome emits, that a lost port is reported once, and what toggling the port
 * does to the session state.
 */
#include "link/DeviceChannel.h"
#include "link/SerialSettings.h"
#include "protocol/Reporter.h"
#include "session/Session.h"

#include "PtyPair.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// QTest::addColumn and QFETCH store row values as QVariant, so these enum types must be registered
// before the data slots can use them.
Q_DECLARE_METATYPE(QSerialPort::DataBits)
Q_DECLARE_METATYPE(QSerialPort::Parity)
Q_DECLARE_METATYPE(QSerialPort::StopBits)

namespace {

// A stand-in for the device's maintenance service on 127.0.0.1.
struct MaintenanceService
{
    // Listens on loopback only. Port 0 lets the system pick a free port, which port() reads back,
    // so parallel runs never collide.
    QTcpServer server;
    // Null until a client connects, then the newest accepted socket. Tests wait on it with QTRY
    // before writing to it or closing it.
    QTcpSocket *peer = nullptr;
    // Holds every byte the service got since the last clear(). Tests compare the whole buffer, so
    // an extra copy of the password shows up as a mismatch.
    QByteArray received;

    MaintenanceService()
    {
        // Whether the listen succeeds is not checked; if it fails, port() gives 0 and the
        // connecting tests time out.
        server.listen(QHostAddress::LocalHost, 0);
        // Each new connection replaces peer and gets its own readyRead handler. All of them append
        // to the same received buffer.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }
};

// Collects bytes from the channel until count have arrived or 2 s have passed. It returns whatever
// it has, so a short answer fails the comparison instead of hanging. For example, 'from-serial'
// arriving as 4 bytes and then 7 ends the loop at 11.
QByteArray pollFor(DeviceChannel &channel, int count)
{
    // bytes is only an out-parameter. It is appended only when pollBytes reports data, so a false
    // return adds nothing.
    QByteArray all, bytes;
    QElapsedTimer clock;
    clock.start();
    while (all.size() < count && clock.elapsed() < 2000) {
        // Events must be processed so the socket and serial notifiers can deliver incoming data to
        // the channel between polls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (channel.pollBytes(&bytes))
            all += bytes;
    }
    return all;
}

} // namespace

class TestDeviceChannel : public QObject
{
    Q_OBJECT
private slots:
    // Each *_data slot fills the rows that QtTest then runs through the slot of the same name, one
    // row at a time.
    void baudMapping_data();
    void baudMapping();
    void formatMapping_data();
    void formatMapping();
    void formatKeepsPreviousSettingForUnknownCharacters();
    void opensPseudoTerminal_data();
    void opensPseudoTerminal();
    void nothingOpen();
    void serialWinsOverTcp();
    void passwordSentOncePerConnection();
    void emptyPasswordSendsNothing();
    void passwordGoesToTheSocketWhileSerialIsOpen();
    void peerClosingIsADisconnection();
    void refusedConnectionIsReported();
    void vanishedPeerClosesPortOnce();
    void toggleTexts();
    void toggleWithEmptyPortChangesOnlyState();
    void altCodeFamily_data();
    void altCodeFamily();
};

void TestDeviceChannel::baudMapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("speed");
    // Each standard rate's text maps to its own number; the row is named after the text.
    for (const char *s : {"300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "28800", "33600",
                          "38400", "57600", "76800", "115200", "230400", "460800", "921600"})
        QTest::newRow(s) << QString::fromLatin1(s) << QString::fromLatin1(s).toInt();
    // Every other text falls back to 9600: an unknown rate, empty text, a trailing blank, or a
    // word. Only exact text is accepted.
    QTest::newRow("unknown 50000") << "50000" << 9600;
    QTest::newRow("empty") << "" << 9600;
    QTest::newRow("with blank") << "57600 " << 9600;
    QTest::newRow("text") << "fast" << 9600;
}

void TestDeviceChannel::baudMapping()
{
    QFETCH(QString, text);
    QFETCH(int, speed);
    QCOMPARE(serialsettings::baudFromText(text), speed);
}

void TestDeviceChannel::formatMapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSerialPort::DataBits>("data");
    QTest::addColumn<QSerialPort::Parity>("parity");
    QTest::addColumn<QSerialPort::StopBits>("stop");
    // Short aliases keep the twelve format rows readable, one per combination of data bits, parity
    // and stop bits.
    const QSerialPort::DataBits d8 = QSerialPort::Data8, d7 = QSerialPort::Data7;
    const QSerialPort::Parity n = QSerialPort::NoParity, e = QSerialPort::EvenParity, o = QSerialPort::OddParity;
    const QSerialPort::StopBits s1 = QSerialPort::OneStop, s2 = QSerialPort::TwoStop;
    QTest::newRow("8N1") << "8N1" << d8 << n << s1;
    QTest::newRow("8E1") << "8E1" << d8 << e << s1;
    QTest::newRow("8O1") << "8O1" << d8 << o << s1;
    QTest::newRow("7N1") << "7N1" << d7 << n << s1;
    QTest::newRow("7E1") << "7E1" << d7 << e << s1;
    QTest::newRow("7O1") << "7O1" << d7 << o << s1;
    QTest::newRow("8N2") << "8N2" << d8 << n << s2;
    QTest::newRow("8E2") << "8E2" << d8 << e << s2;
    QTest::newRow("8O2") << "8O2" << d8 << o << s2;
    QTest::newRow("7N2") << "7N2" << d7 << n << s2;
    QTest::newRow("7E2") << "7E2" << d7 << e << s2;
    QTest::newRow("7O2") << "7O2" << d7 << o << s2;
    // With no previous format given, empty text gives 8N1, the starting value.
    QTest::newRow("empty keeps start") << "" << d8 << n << s1;
}

void TestDeviceChannel::formatMapping()
{
    QFETCH(QString, text);
    QFETCH(QSerialPort::DataBits, data);
    QFETCH(QSerialPort::Parity, parity);
    QFETCH(QSerialPort::StopBits, stop);
    const SerialFormat f = serialsettings::formatFromText(text);
    QCOMPARE(f.dataBits, data);
    QCOMPARE(f.parity, parity);
    QCOMPARE(f.stopBits, stop);
}

void TestDeviceChannel::formatKeepsPreviousSettingForUnknownCharacters()
{
    const SerialFormat before = serialsettings::formatFromText("7E2");
    // The second argument is the previous format. '9' and 'X' are not understood, so Data7 and
    // EvenParity carry over from 7E2, while '1' still sets OneStop. Each character is applied on
    // its own.
    const SerialFormat after = serialsettings::formatFromText("9X1", before);
    QCOMPARE(after.dataBits, QSerialPort::Data7);
    QCOMPARE(after.parity, QSerialPort::EvenParity);
    QCOMPARE(after.stopBits, QSerialPort::OneStop);
}

void TestDeviceChannel::opensPseudoTerminal_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("speed");
    QTest::newRow("57600 8N1") << "57600" << "8N1" << 57600;
    QTest::newRow("33600 8N1") << "33600" << "8N1" << 33600;
    QTest::newRow("76800 8N2") << "76800" << "8N2" << 76800;
    QTest::newRow("9600 8N2") << "9600" << "8N2" << 9600;
    // An unsupported rate still opens the port, at the 9600 fallback used by baudFromText.
    QTest::newRow("50000 gives 9600") << "50000" << "8N1" << 9600;
}

void TestDeviceChannel::opensPseudoTerminal()
{
    QFETCH(QString, baud);
    QFETCH(QString, format);
    QFETCH(int, speed);
    // The channel opens the slave path; the test plays the device by reading and writing the other
    // end through pty.
    PtyPair pty;
    QVERIFY(pty.isValid());
    DeviceChannel channel;
    // A pseudo-terminal has no RTS line: that must not count as a failure.
    QVERIFY(channel.openSerial(pty.slavePath(), baud, format));
    QVERIFY(channel.isSerialOpen());
    QCOMPARE(channel.serialBaudRate(), speed);
    QCOMPARE(channel.serialFormat(), serialsettings::formatFromText(format));

    // The trailing zero byte checks that a NUL after the frame goes out unchanged rather than
    // ending the write.
    const QByteArray out = QByteArray::fromHex("aa550004e00e00f2") + QByteArray(1, '\0');
    channel.sendBytes(out);
    QCOMPARE(pty.read(out.size()), out);

    // Incoming bytes must come back from pollBytes exactly as the device end wrote them.
    const QByteArray in = QByteArray::fromHex("aa550005010000f0ab3b");
    pty.write(in);
    QCOMPARE(pollFor(channel, in.size()), in);

    channel.closeSerial();
    QVERIFY(!channel.isSerialOpen());
}

void TestDeviceChannel::nothingOpen()
{
    // With nothing open, pollBytes returns false and empties its out-parameter ('stale' becomes
    // empty), sendBytes does nothing, and a bad device path fails to open.
    DeviceChannel channel;
    QByteArray bytes("stale");
    QVERIFY(!channel.pollBytes(&bytes));
    QVERIFY(bytes.isEmpty());
    channel.sendBytes("dropped"); // must not crash
    QVERIFY(!channel.isOpen());
    QVERIFY(!channel.openSerial("/nonexistent/ttyX", "9600", "8N1"));
    QVERIFY(!channel.isSerialOpen());
}

void TestDeviceChannel::serialWinsOverTcp()
{
    MaintenanceService service;
    PtyPair pty;
    DeviceChannel channel;

    channel.connectTcp("127.0.0.1", service.port());
    QByteArray none;
    QVERIFY(!channel.pollBytes(&none)); // started, not yet connected
    // Waits for both sides: the channel's connected flag, and the server's accepted socket, so
    // that peer is not null below.
    QTRY_VERIFY(channel.isTcpConnected() && service.peer);
    QVERIFY(channel.openSerial(pty.slavePath(), "57600", "8N1"));

    // While serial is open, sends go to the port only. The 50 ms wait gives any stray TCP bytes
    // time to reach the service.
    channel.sendBytes("to-serial");
    QCOMPARE(pty.read(9), QByteArray("to-serial"));
    QTest::qWait(50);
    QVERIFY(service.received.isEmpty());

    // Both sources send data, but while the port is open pollFor returns only the serial bytes.
    // The TCP bytes are held, not dropped: they are returned after closeSerial.
    service.peer->write("from-tcp");
    service.peer->flush();
    pty.write("from-serial");
    QCOMPARE(pollFor(channel, 11), QByteArray("from-serial"));

    // Once the port closes, the TCP path carries the traffic.
    channel.closeSerial();
    QCOMPARE(pollFor(channel, 8), QByteArray("from-tcp"));
    channel.sendBytes("to-tcp");
    QTRY_COMPARE(service.received, QByteArray("to-tcp"));
}

void TestDeviceChannel::passwordSentOncePerConnection()
{
    MaintenanceService service;
    Session session;
    QSignalSpy state(&session, &Session::tcpStateText);
    // Once the connection is up, the password goes out as raw bytes with nothing added, and the
    // access level becomes 1.
    session.connectMaintenance("127.0.0.1", QStringLiteral("580417"), service.port());
    QTRY_VERIFY(session.channel().isTcpConnected());
    QTRY_COMPARE(service.received, QByteArray("580417"));
    QCOMPARE(int(session.state().accessLevel), 1);
    // The first state text is the 'connecting' one and the last is 'connected'; the spy records
    // every emission in order.
    QCOMPARE(state.at(0).at(0).toString(), QStringLiteral("TCP维护端口连接中..."));
    QCOMPARE(state.last().at(0).toString(), QStringLiteral("TCP维护端口连接成功"));
    // A second click while connected changes nothing.
    session.connectMaintenance("127.0.0.1", QStringLiteral("580417"), service.port());
    // The pause gives a duplicate send time to arrive before received is compared again.
    QTest::qWait(100);
    QCOMPARE(service.received, QByteArray("580417"));

    session.disconnectMaintenance();
    QTRY_COMPARE(state.last().at(0).toString(), QStringLiteral("TCP维护端口已断开"));
    QVERIFY(!session.channel().isTcpConnected());

    // Reconnecting sends it again, once.
    service.received.clear();
    // Clearing received first means the comparison counts only this connection's sends.
    session.connectMaintenance("127.0.0.1", QStringLiteral("580417"), service.port());
    QTRY_COMPARE(service.received, QByteArray("580417"));
    QTest::qWait(100);
    QCOMPARE(service.received, QByteArray("580417"));
}

void TestDeviceChannel::emptyPasswordSendsNothing()
{
    MaintenanceService service;
    Session session;
    // A null password still connects but writes no bytes at all.
    session.connectMaintenance("127.0.0.1", QString(), service.port());
    QTRY_VERIFY(session.channel().isTcpConnected() && service.peer);
    QTest::qWait(100);
    QVERIFY(service.received.isEmpty());
}

void TestDeviceChannel::passwordGoesToTheSocketWhileSerialIsOpen()
{
    MaintenanceService service;
    PtyPair pty;
    Session session;
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    // sendBytes prefers serial when both are open, as serialWinsOverTcp shows, yet the password
    // must reach the socket while the device end stays empty.
    session.connectMaintenance("127.0.0.1", QStringLiteral("580417"), service.port());
    QTRY_COMPARE(service.received, QByteArray("580417"));
    QCOMPARE(pty.read(1, 200), QByteArray()); // never on the serial line
}

// The device's side closes a connection that was up: said as a
// disconnection, in the label and the log, not as a failed attempt.
void TestDeviceChannel::peerClosingIsADisconnection()
{
    MaintenanceService service;
    Session session;
    QSignalSpy state(&session, &Session::tcpStateText);
    QSignalSpy log(&session.reporter(), &Reporter::logLine);
    session.connectMaintenance("127.0.0.1", QStringLiteral("580417"), service.port());
    QTRY_VERIFY(session.channel().isTcpConnected() && service.peer);
    service.peer->disconnectFromHost();
    QTRY_COMPARE(state.last().at(0).toString(), QStringLiteral("TCP维护端口连接已断开"));
    QCOMPARE(log.last().at(0).toString(), QStringLiteral("[TCP维护端口连接已断开]"));
}

void TestDeviceChannel::refusedConnectionIsReported()
{
    quint16 closedPort;
    {
        // The probe is destroyed at the end of the block, so nothing listens on the port it got
        // and the connection attempt is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    Session session;
    QSignalSpy state(&session, &Session::tcpStateText);
    session.connectMaintenance("127.0.0.1", QStringLiteral("580417"), closedPort);
    QTRY_COMPARE(state.last().at(0).toString(), QStringLiteral("TCP维护端口连接失败"));
    QVERIFY(!session.channel().isTcpConnected());
}

void TestDeviceChannel::vanishedPeerClosesPortOnce()
{
    // Held on the heap so the device end can be destroyed in the middle of the test.
    auto *pty = new PtyPair;
    DeviceChannel channel;
    QSignalSpy lost(&channel, &DeviceChannel::serialLost);
    QVERIFY(channel.openSerial(pty->slavePath(), "57600", "8N1"));
    pty->write("hello");
    QCOMPARE(pollFor(channel, 5), QByteArray("hello"));
    delete pty; // the device end goes away
    // The port must close by itself within 3 s. The 200 ms wait after that catches a late second
    // serialLost, and pollBytes then reports nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!channel.isSerialOpen(), 3000);
    QTest::qWait(200);
    QCOMPARE(lost.count(), 1);
    QByteArray bytes;
    QVERIFY(!channel.pollBytes(&bytes));
}

void TestDeviceChannel::toggleTexts()
{
    PtyPair pty;
    Session session;
    QSignalSpy status(&session, &Session::serialStatusText);
    QSignalSpy toggled(&session, &Session::serialToggled);
    // Toggling the port consults the script's GetCmd; its answer 'E000' leaves the alternate code
    // family off.
    QVERIFY(session.script().evaluate("function GetCmd(n) { return 'E000'; }").ok);

    session.toggleSerialPort(pty.slavePath(), "76800", "8N2");
    QVERIFY(session.channel().isSerialOpen());
    QCOMPARE(status.last().at(0).toString(), pty.slavePath() + QStringLiteral("打开成功,BaudRate=76800,参数=8N2"));
    QCOMPARE(toggled.last().at(0).toBool(), true);
    QCOMPARE(int(session.state().accessLevel), 1);

    // Closing the port also sets the access level to 1, shown here by starting from level 2.
    session.state().accessLevel = AccessLevel(2); // the first access code; a click drops it to 1
    session.toggleSerialPort(pty.slavePath(), "76800", "8N2");
    QVERIFY(!session.channel().isSerialOpen());
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("串口未打开"));
    QCOMPARE(toggled.last().at(0).toBool(), false);
    QCOMPARE(int(session.state().accessLevel), 1);

    // A failed open still emits a status text but no serialToggled, so the toggle count must stay
    // the same.
    const int toggles = toggled.count();
    session.toggleSerialPort("/nonexistent/ttyX", "9600", "8N1");
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("/nonexistent/ttyX打开失败"));
    QCOMPARE(toggled.count(), toggles); // caption and colours stay
}

void TestDeviceChannel::toggleWithEmptyPortChangesOnlyState()
{
    Session session;
    session.state().mainChannel = 3;
    QVERIFY(session.script().evaluate("function GetCmd(n) { return '7000'; }").ok);
    QSignalSpy status(&session, &Session::serialStatusText);
    // An empty port name opens and closes nothing and emits no status text, but it still updates
    // the session state: the family from GetCmd's '7000' answer and access level 1.
    session.toggleSerialPort(QString(), "57600", "8N1");
    QCOMPARE(status.count(), 0);
    QVERIFY(session.state().altCodeFamily);
    QCOMPARE(int(session.state().accessLevel), 1);
    // What the device serves is no longer known; the list addressed stays.
    session.state().activeChannel = 3;
    session.state().servedChannel = 3;
    session.toggleSerialPort(QString(), "57600", "8N1");
    QCOMPARE(session.state().activeChannel, 3);
    // The served channel is reset to NotTold. mustSelect(3) stays false until the interface list
    // is marked as shown.
    QCOMPARE(session.state().servedChannel, channels::NotTold);
    QVERIFY(!session.state().mustSelect(3));
    session.state().interfaceListShown = true;
    QVERIFY(session.state().mustSelect(3));
}

void TestDeviceChannel::altCodeFamily_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("alt");
    // Only the exact string '7000' selects the alternate family. A trailing blank, the number
    // 0x7000, and another family's code all clear it.
    QTest::newRow("exact 7000") << "'7000'" << true;
    QTest::newRow("trailing blank") << "'7000 '" << false;
    QTest::newRow("number 0x7000") << "0x7000" << false;
    QTest::newRow("E family") << "'E000'" << false;
}

void TestDeviceChannel::altCodeFamily()
{
    QFETCH(QString, answer);
    QFETCH(bool, alt);
    Session session;
    QVERIFY(session.script().evaluate(QStringLiteral("function GetCmd(n) { return %1; }").arg(answer)).ok);
    // Starting from the opposite value proves that the toggle sets the flag, rather than finding
    // it already set.
    session.state().altCodeFamily = !alt;
    session.toggleSerialPort(QString(), "57600", "8N1");
    QCOMPARE(session.state().altCodeFamily, alt);
}

// No widgets are involved; a core application supplies the event loop that sockets, timers and
// QTRY need.
QTEST_GUILESS_MAIN(TestDeviceChannel)
#include "tst_devicechannel.moc"
