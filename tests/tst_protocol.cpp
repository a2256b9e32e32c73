/*
 * Exercises the session's command protocol against pseudo-terminals, a scripted simulated device,
 * a paced line and a TCP endpoint. Most tests build a Bench, whose constructor gives the device
 * and the session the same command-code script, shortens the protocol's timeouts, and opens the
 * session on the device's pseudo-terminal. The Bench also records every command code the device
 * received and every log line the reporter emitted. Each test then calls one or more protocol or
 * parameter actions and compares their return codes, the recorded codes, the log text and the
 * device's state.
 */
#include "consoles/ControlConsole.h"
#include "link/HexCodec.h"
#include "protocol/DeviceProtocol.h"
#include "script/ScriptHost.h"
#include "session/Session.h"
#include "sim/LinePacer.h"
#include "sim/SimTransports.h"
#include "sim/SimulatedDevice.h"

#include "PtyPair.h"
#include "SimBench.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The device script both sides use: prefix 01, E-family codes, or the
// 7-family read code when `alt` is set.
QString deviceScript(bool alt = false)
{
    // The CMD_GETPARAM code is the only one that changes with `alt`, "7000" instead of "E001".
    // GetCmd returns an empty string for any name missing from the table, and PrevCmd always
    // returns the prefix "01".
    return QStringLiteral(
               "var codes = {CMD_GETPARAM:'%1', CMD_REPLYCONFIG:'E081', CMD_GETDTUVER:'E003',"
               " CMD_RESET:'E00A', CMD_GETSTATUS:'E006', CMD_GETCSQ:'E007', CMD_SETSTATUS:'E008',"
               " CMD_SETDEFAULT:'E00B'};"
               "function GetCmd(n) { return codes[n] || ''; }"
               "function PrevCmd() { return '01'; }")
        .arg(alt ? "7000" : "E001");
}

// Copies the four given strings into a parameter row unchanged; the tests use an empty number for
// a header row.
ParameterRow row(const QString &number, const QString &name, const QString &hexValue, const QString &text)
{
    ParameterRow r;
    r.number = number;
    r.name = name;
    r.hexValue = hexValue;
    r.valueText = text;
    return r;
}

// A session wired to a simulated device over a pseudo-terminal, with
// short timeouts.
struct Bench
{
    // The device's own script host, separate from the session's. It is evaluated first and then
    // handed to the device through useScript.
    ScriptHost deviceScriptHost;
    SimulatedDevice device;
    // Members are constructed in declaration order, so `device` already exists when the endpoint
    // takes its address.
    PtyEndpoint endpoint{&device};
    Session session;
    QStringList frames; // command codes the device received, in hex
    QStringList log;

    explicit Bench(bool alt = false)
    {
        deviceScriptHost.evaluate(deviceScript(alt));
        QString error;
        device.useScript(deviceScriptHost, &error);
        endpoint.open(QString(), &error);
        session.script().evaluate(deviceScript(alt));
        // Starts with the receive pump off; pumpHeldDuringWaitAndSecondActionRefused turns it on
        // and checks that it runs again after the wait.
        session.pump().setEnabled(false);
        // 1500 ms per reply; faults and writeParameter override this again per data row.
        session.protocol().timeouts.overrideReplyTimeout(1500);
        // The silent bench in workModeShortcuts lowers this again, to 30.
        session.protocol().timeouts.workMode = 100;
        // The simulator answers in one piece: a short quiet gap ends its
        // replies without the 410 ms a real line needs.
        session.protocol().timeouts.continuationPolls = 5;
        // Event texts start with the 8-character prefix "command ", so mid(8, 4) keeps the next
        // four hex digits, for example "e006".
        QObject::connect(&device, &SimulatedDevice::event, [this](const QString &e) {
            if (e.startsWith("command "))
                frames << e.mid(8, 4);
        });
        QObject::connect(&session.reporter(), &Reporter::logLine, [this](const QString &l) { log << l; });
        // Opening the port comes last, after both connections are made.
        session.toggleSerialPort(endpoint.devicePath(), "57600", "8N1");
    }
    DeviceProtocol &protocol() { return session.protocol(); }
};

} // namespace

class TestProtocol : public QObject
{
    Q_OBJECT
private slots:
    void frameUsesScriptPrefixAndTracesAtLevelOne();
    void replySplitByPauseLeavesSecondHalfToPump();
    void deviceThatKeepsSendingExtendsTheWait();
    void shutdownEndsTheWait();
    void endlessReplyIsCutAtItsLimit();
    void pumpHeldDuringWaitAndSecondActionRefused();
    void pacedLineHandsOnPacketsNoSoonerThanTheLine();
    void catalogue();
    void altCodeFamilyCodes();
    void workModeAnsweredOnSeventhAttempt();
    void workModeShortcuts();
    void selectChannelSendsOnlyWhenNeeded();
    void faults_data();
    void faults();
    void scriptErrorSendsNothing();
    void writeParameter_data();
    void writeParameter();
    void writeParameterLooksUpActiveList();
};

// PrevCmd counts its calls, so the test can show that the prefix is asked for on every build and
// not cached.
void TestProtocol::frameUsesScriptPrefixAndTracesAtLevelOne()
{
    Session session;
    QVERIFY(session.script().evaluate("var calls = 0; function PrevCmd() { calls++; return '01F'; }").ok);
    QSignalSpy log(&session.reporter(), &Reporter::logLine);
    QByteArray f;
    session.state().accessLevel = AccessLevel(1);
    QVERIFY(session.protocol().buildCommandFrame(0xE050, QByteArray::fromHex("01"), &f));
    QCOMPARE(f.toHex(), QByteArray("aa55000601e05001aaf5")); // odd digit dropped
    // Traced once it went out, never for a frame that could not be sent.
    QVERIFY(!session.protocol().transmit(f));
    QCOMPARE(log.count(), 0);
    PtyPair pty;
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QVERIFY(session.protocol().transmit(f));
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.first().at(0).toString(), QStringLiteral("下行：AA 55 00 06 01 E0 50 01 AA F5 "));
    QCOMPARE(pty.read(f.size()), f);
    // At access level 2 the next sent frame adds no trace, so the count stays at 1.
    session.state().accessLevel = AccessLevel(2);
    QVERIFY(session.protocol().buildCommandFrame(0xE050, QByteArray::fromHex("01"), &f));
    QVERIFY(session.protocol().transmit(f));
    QCOMPARE(log.count(), 1);
    QCOMPARE(session.script().evaluate("calls").text, QStringLiteral("2")); // asked at every frame
}

// FIRST arrives at 50 ms and SECOND at 650 ms. The 600 ms pause ends the protocol's reply, so
// waitForReply returns only FIRST. The pump, polling every 20 ms, then hands SECOND on as one
// batch.
void TestProtocol::replySplitByPauseLeavesSecondHalfToPump()
{
    PtyPair pty;
    Session session;
    session.pump().setIntervalMs(20);
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QSignalSpy pumped(&session.pump(), &ReceivePump::batchReceived);
    QTimer::singleShot(50, [&] { pty.write("FIRST"); });
    QTimer::singleShot(650, [&] { pty.write("SECOND"); });
    QCOMPARE(session.protocol().waitForReply(2000), QByteArray("FIRST"));
    QTRY_COMPARE_WITH_TIMEOUT(pumped.count(), 1, 2000);
    QCOMPARE(pumped.first().at(0).toByteArray(), QByteArray("SECOND"));
}

void TestProtocol::deviceThatKeepsSendingExtendsTheWait()
{
    PtyPair pty;
    Session session;
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    int sent = 0;
    QTimer device;
    device.setInterval(100);
    QObject::connect(&device, &QTimer::timeout, [&] {
        // Post-increment writes on counts 0 to 11, exactly 12 bytes; later ticks send nothing.
        if (sent++ < 12)
            pty.write("x");
    });
    device.start();
    // Twelve bytes over 1.2 s: longer than any 410 ms quiet gap would allow
    // if the continuation did not restart at every byte.
    QCOMPARE(session.protocol().waitForReply(1000), QByteArray(12, 'x'));
}

void TestProtocol::endlessReplyIsCutAtItsLimit()
{
    PtyPair pty;
    Session session;
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    // At 1 KiB per 5 ms tick the 4096-byte limit is passed after about four writes, long before
    // the 1000 ms wait runs out.
    session.protocol().timeouts.maxReplyBytes = 4096;
    // A device that never stops: 1 KiB every 5 ms.
    QTimer device;
    QObject::connect(&device, &QTimer::timeout, [&] { pty.write(QByteArray(1024, 'x')); });
    device.start(5);
    const QByteArray reply = session.protocol().waitForReply(1000);
    device.stop();
    // Taken up to the limit (and what came in the same read), no more.
    QVERIFY2(reply.size() >= 4096 && reply.size() < 4096 + 64 * 1024, qPrintable(QString::number(reply.size())));
}

// requestShutdown fires 100 ms into a 9 s wait; the wait must return empty, well within 5 s.
void TestProtocol::shutdownEndsTheWait()
{
    PtyPair pty;
    Session session;
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QTimer::singleShot(100, [&] { session.requestShutdown(); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(session.protocol().waitForReply(9000), QByteArray());
    QVERIFY2(clock.elapsed() < 5000, "the wait ran on after the window closed");
}

// The device holds back its first byte for 300 ms, so the timer at 100 ms fires inside
// readDeviceStatus's wait. The timer records whether the pump was running, counts the frames sent
// so far, and tries a second action.
void TestProtocol::pumpHeldDuringWaitAndSecondActionRefused()
{
    Bench b;
    b.device.faults.firstByteDelayMs = 300;
    QVERIFY(b.session.pump().isRunning() == false); // disabled by the bench
    b.session.pump().setEnabled(true);
    // The starting values are sentinels: if the timer never fired, the checks on them fail.
    bool pumpRanDuringWait = true;
    int secondResult = 0;
    int framesBefore = -1;
    QTimer::singleShot(100, [&] {
        pumpRanDuringWait = b.session.pump().isRunning();
        framesBefore = int(b.frames.size());
        secondResult = b.protocol().readSignalQuality();
    });
    QCOMPARE(b.protocol().readDeviceStatus(), 2);
    QVERIFY(!pumpRanDuringWait);
    QCOMPARE(secondResult, int(ChannelBusy));
    QCOMPARE(b.frames.size(), framesBefore); // the refused action sent nothing
    QVERIFY(b.log.contains(QStringLiteral("[设备正忙，请等待当前操作完成后再试]")));
    QVERIFY(b.session.pump().isRunning());
}

void TestProtocol::pacedLineHandsOnPacketsNoSoonerThanTheLine()
{
    // 150 bytes, then 9 more, at 57600 baud (5.76 bytes a millisecond):
    // packets of 64, 64 and 22, then the 9 as one, each after its last
    // byte would have crossed the line.
    LinePacer line(57600);
    QElapsedTimer clock;
    // Each arrival time is compared with the time the line needs for all bytes handed on so far,
    // not only for that piece.
    QList<std::pair<qint64, QByteArray>> pieces; // µs since the start, bytes
    QObject::connect(&line, &LinePacer::piece,
                     [&](const QByteArray &bytes, QObject *) { pieces.append({clock.nsecsElapsed() / 1000, bytes}); });
    clock.start();
    line.send(QByteArray(150, 'a'), nullptr);
    line.send(QByteArray(9, 'b'), nullptr);
    QTRY_COMPARE(pieces.size(), 4);
    QByteArray all;
    QList<qsizetype> sizes;
    for (const auto &[at, bytes] : std::as_const(pieces)) {
        all += bytes;
        sizes << bytes.size();
        // Ten bits per byte. For example, the first 64 bytes need 64 * 10 * 1000000 / 57600 =
        // 11111 µs, and all 159 bytes need 27604 µs.
        const qint64 lineTimeUs = qint64(all.size()) * 10 * 1000000 / 57600;
        QVERIFY2(at >= lineTimeUs, qPrintable(QStringLiteral("%1 bytes at %2 us, the line needs %3 us").arg(all.size()).arg(at).arg(lineTimeUs)));
    }
    QCOMPARE(sizes, (QList<qsizetype>{64, 64, 22, 9}));
    QCOMPARE(all, QByteArray(150, 'a') + QByteArray(9, 'b'));
}

void TestProtocol::catalogue()
{
    Bench b;
    // At level 2 sent frames are not traced, but the reply trace still reaches the log.
    b.session.state().accessLevel = AccessLevel(2); // reply traces still appear
    QSignalSpy replies(&b.session.reporter(), &Reporter::replyTraced);
    QCOMPARE(b.protocol().readDeviceStatus(), 2);
    QCOMPARE(replies.count(), 1);
    QVERIFY(b.log.last().startsWith(QStringLiteral("上行：AA 55 00 05 E0 04 02")));
    QCOMPARE(b.protocol().setDeviceStatus(5), int(Ok));
    QCOMPARE(b.device.state, 5);
    QCOMPARE(b.protocol().readSignalQuality(), 23);
    QCOMPARE(b.protocol().readVersion(), QByteArray("WL260-V2.1.7"));
    QCOMPARE(b.protocol().readImei(), QByteArray("865012045678901"));
    // A clock text such as "2026-03-05 07:08:09" is 19 characters.
    QCOMPARE(b.protocol().readDeviceClock().size(), 19);

    QSignalSpy dialogue(&b.session.reporter(), &Reporter::controlDialogueLine);
    const QDateTime when(QDate(2026, 3, 5), QTime(7, 8, 9));
    QCOMPARE(b.protocol().setDeviceClock(when), int(Ok));
    QCOMPARE(dialogue.first().at(0).toString(), QStringLiteral("设置设备时钟=2026-03-05 07:08:09"));
    QVERIFY(b.protocol().readDeviceClock().startsWith("2026-03-05 07:08"));

    QCOMPARE(b.protocol().resetDevice(), int(Ok));
    QCOMPARE(b.device.resetCount(), 1);
    QCOMPARE(b.protocol().restoreDefaults(), int(Ok));
    // One code per call in call order. e025, e00e and e00d do not come from the script's table, so
    // they are codes the protocol supplies itself.
    QCOMPARE(b.frames, (QStringList{"e006", "e008", "e007", "e003", "e025", "e00e", "e00d", "e00e", "e00a", "e00b"}));
}

// With the 7000 read code the session reports the alternate family, and both clock commands go out
// in the 7 family.
void TestProtocol::altCodeFamilyCodes()
{
    Bench b(true);
    QVERIFY(b.session.state().altCodeFamily);
    b.frames.clear();
    QVERIFY(!b.protocol().readDeviceClock().isEmpty());
    QCOMPARE(b.protocol().setDeviceClock(), int(Ok));
    QCOMPARE(b.frames, (QStringList{"700e", "700d"}));
}

// The device ignores six work-mode requests, so the seventh is the first one answered: seven e022
// frames, after which the receive route becomes 1.
void TestProtocol::workModeAnsweredOnSeventhAttempt()
{
    Bench b;
    b.device.faults.ignoreWorkModeAttempts = 6;
    QSignalSpy result(&b.session.reporter(), &Reporter::resultText);
    QCOMPARE(b.protocol().switchWorkMode(1), int(Ok));
    QCOMPARE(b.frames.count("e022"), 7);
    QCOMPARE(int(b.session.state().receiveRoute), 1);
    QCOMPARE(result.last().at(0).toString(), QStringLiteral("[工作模式切换成功]"));
    QCOMPARE(b.device.workMode(), 1);
}

// A switch to the route already in use sends nothing, and a closed port fails before sending.
void TestProtocol::workModeShortcuts()
{
    Bench b;
    b.session.state().receiveRoute = ReceiveRoute(1);
    QCOMPARE(b.protocol().switchWorkMode(1), int(Ok));
    QVERIFY(b.frames.isEmpty());
    b.session.channel().closeSerial();
    QCOMPARE(b.protocol().switchWorkMode(0), int(PortClosed));

    Bench silent;
    silent.device.faults.silent = true;
    silent.protocol().timeouts.workMode = 30;
    // A device that never answers gets exactly WorkModeAttempts requests, and the receive route
    // stays at 0.
    QCOMPARE(silent.protocol().switchWorkMode(1), int(NoReply));
    QCOMPARE(silent.frames.count("e022"), DeviceProtocol::WorkModeAttempts);
    QCOMPARE(int(silent.session.state().receiveRoute), 0);
    QVERIFY(silent.log.contains(QStringLiteral("[工作模式切换失败，设备无响应！]")));
}

void TestProtocol::selectChannelSendsOnlyWhenNeeded()
{
    Bench b;
    // With no interface list shown, selectChannel records channel 0 and sends nothing.
    b.protocol().selectChannel(0); // no interface list: nothing at all
    QVERIFY(b.frames.isEmpty());
    QCOMPARE(b.session.state().activeChannel, 0);

    // With an interface list a device never told may serve either list;
    // once told, the same list is not told again.
    b.session.state().interfaceListShown = true;
    b.protocol().selectChannel(1);
    QCOMPARE(b.frames, QStringList{"e050"});
    b.protocol().selectChannel(1);
    QCOMPARE(b.frames, QStringList{"e050"});
    b.protocol().selectChannel(0);
    QCOMPARE(b.frames, (QStringList{"e050", "e050"}));
    QCOMPARE(b.device.channel(), 0);
    QCOMPARE(b.session.state().activeChannel, 0);
    // A load that leaves the interface list out does not change what the
    // device serves: the main list is told again.
    b.session.state().interfaceListShown = false;
    b.protocol().selectChannel(1);
    QCOMPARE(b.frames.size(), 3);
    QCOMPARE(b.device.channel(), 1);

    // Over the TCP maintenance link nothing is sent, but the choice is kept.
    TcpEndpoint tcp(&b.device);
    QString error;
    QVERIFY(tcp.listen("127.0.0.1", 0, &error));
    b.session.channel().closeSerial();
    b.session.connectMaintenance("127.0.0.1", "580417", tcp.port());
    QTRY_VERIFY(b.session.channel().isTcpConnected());
    QTRY_COMPARE(b.device.password(), QByteArray("580417"));
    b.frames.clear();
    b.protocol().selectChannel(1);
    QTest::qWait(100);
    QVERIFY(b.frames.isEmpty());
    QCOMPARE(b.session.state().activeChannel, 1);
    // Commands do travel over TCP.
    QCOMPARE(b.protocol().readDeviceStatus(), 2);
}

// "ack" is the expected result of resetDevice and "status" that of readDeviceStatus. The 2 in the
// last row is the status the simulated device reports, as in catalogue.
void TestProtocol::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("ack");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("versionRead");
    QTest::newRow("silent") << "silent" << int(NoReply) << int(NoReply) << false;
    QTest::newRow("refuse") << "refuse" << int(Refused) << int(WrongReplyCode) << false;
    QTest::newRow("bad checksum") << "checksum" << int(BadChecksum) << int(BadChecksum) << false;
    QTest::newRow("no header") << "header" << int(BadReply) << int(BadReply) << false;
    QTest::newRow("leading junk") << "junk" << int(Ok) << int(BadReply) << false;
    QTest::newRow("trailing byte") << "trailing" << int(Ok) << int(NoReply) << true;
    QTest::newRow("slow first byte") << "slow" << int(Ok) << 2 << true;
}

void TestProtocol::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, ack);
    QFETCH(int, status);
    QFETCH(bool, versionRead);
    Bench b;
    // Applies the row's fault name to the device's fault flags.
    setFault(b.device.faults, fault);
    // A short wait for the silent row, since every command there runs until its timeout.
    b.protocol().timeouts.overrideReplyTimeout(fault == "silent" ? 150 : 1500);
    QCOMPARE(b.protocol().resetDevice(), ack);
    QCOMPARE(b.protocol().readDeviceStatus(), status);
    QCOMPARE(!b.protocol().readVersion().isEmpty(), versionRead);
}

// GetCmd now throws for every name. The failure goes out once through inform, quoting the script's
// message, and no frame is sent.
void TestProtocol::scriptErrorSendsNothing()
{
    Bench b;
    QVERIFY(b.session.script().evaluate("function GetCmd(n) { throw 'no code for ' + n; }").ok);
    QSignalSpy inform(&b.session.reporter(), &Reporter::inform);
    QCOMPARE(b.protocol().readDeviceStatus(), int(ScriptFailed));
    QCOMPARE(inform.count(), 1);
    QVERIFY(inform.first().at(0).toString().contains("no code for CMD_GETSTATUS"));
    QTest::qWait(100);
    QVERIFY(b.frames.isEmpty());
    // The program stays usable: a fixed-code command still works.
    QCOMPARE(b.protocol().readImei(), QByteArray("865012045678901"));
}

// The two first rows share their data. writeParameter lower-cases the number for the "lower-case
// number" row only, by its tag.
void TestProtocol::writeParameter_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("accepted") << "" << "0034" << int(Ok) << "[参数设置成功]";
    QTest::newRow("lower-case number") << "" << "0034" << int(Ok) << "[参数设置成功]";
    // 0099 is in the list but unknown to the simulated device, so the device refuses it.
    QTest::newRow("unknown to the device") << "" << "0099" << int(Refused) << "[参数设置失败]";
    QTest::newRow("silent") << "silent" << "0034" << int(NoReply) << "[参数设置失败，设备无响应！]";
    QTest::newRow("no header") << "header" << "0034" << int(BadReply) << "[参数设置失败，输入了非法内容！]";
    QTest::newRow("bad checksum") << "checksum" << "0034" << int(BadChecksum) << "[参数设置失败，返回帧校验错误！]";
    // 7777 is in neither list, so no row is found.
    QTest::newRow("no such row") << "" << "7777" << int(NoSuchRow) << "[参数设置失败，参数错误！]";
}

void TestProtocol::writeParameter()
{
    QFETCH(QString, fault);
    QFETCH(QString, number);
    QFETCH(int, result);
    QFETCH(QString, text);
    Bench b;
    setFault(b.device.faults, fault);
    b.protocol().timeouts.overrideReplyTimeout(fault == "silent" ? 300 : 1500);
    // The device knows 0034; the list holds 0034 and 0099.
    b.device.addParameter(false, 0x0034, QByteArray::fromHex("0000"));
    // A header row with no number, a row whose device bytes are 00F0 with the text 240, and an
    // empty value.
    ParameterTable &list = b.session.lists().main;
    list.appendRow(row("", QStringLiteral("【网络】"), "", ""));
    list.appendRow(row("0034", QStringLiteral("心跳包时间间隔"), "HEX:00F0", "240"));
    list.appendRow(row("0099", QStringLiteral("空值"), "HEX:", ""));
    // With the active channel equal to the main channel the write looks up the main list, as
    // writeParameterLooksUpActiveList shows.
    b.session.state().activeChannel = b.session.state().mainChannel = 1;

    QSignalSpy results(&b.session.reporter(), &Reporter::resultText);
    const QString asked = QTest::currentDataTag() == QLatin1String("lower-case number") ? number.toLower() : number;
    QCOMPARE(b.session.parameters().writeParameter(asked), result);
    // The first result text is the wait notice and the last is the outcome, which is also the last
    // log line.
    QCOMPARE(results.first().at(0).toString(), QStringLiteral("正在设置，请稍候..."));
    QCOMPARE(results.last().at(0).toString(), text);
    QCOMPARE(b.log.last(), text);
    if (number == "0034") {
        QVERIFY(b.log.contains(QStringLiteral("设置参数：心跳包时间间隔=240")));
        if (result == Ok)
            QCOMPARE(b.device.mainSet().value(0x0034).value, QByteArray::fromHex("00F0"));
    }
    if (number == "0099")
        QVERIFY(b.log.contains(QStringLiteral("设置参数：空值=(空)")));
}

// Both lists hold 0080 with different names. Only the log line shows which list was used, so the
// return values are not checked.
void TestProtocol::writeParameterLooksUpActiveList()
{
    Bench b;
    b.session.lists().main.appendRow(row("0080", "main", "HEX:01", "1"));
    b.session.lists().interface.appendRow(row("0080", "interface", "HEX:02", "2"));
    b.session.state().mainChannel = 1;
    // The active channel differs from the main channel, so the interface list's row is written.
    b.session.state().activeChannel = 0;
    b.session.parameters().writeParameter("0080");
    QVERIFY(b.log.contains(QStringLiteral("设置参数：interface=2")));
    b.session.state().activeChannel = 1;
    b.session.parameters().writeParameter("0080");
    QVERIFY(b.log.contains(QStringLiteral("设置参数：main=1")));
}

// Runs the tests without a GUI; the core event loop still drives the timers and the QTRY waits.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
