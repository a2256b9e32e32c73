// A line that goes ends whatever waits on it, at once, and the user is told
// that the line went: every kind of operation, over a pseudo-terminal whose
// far end closes and over a TCP connection that is reset. The device drops
// the line halfway into the reply an operation waits for; the reply timeout
// is long, so an operation that waits it out fails the bound by far.
//
// The device's answers in the other table: version, IMEI and clock replies
// with every command word a device may choose.
#include "consoles/CommandRunner.h"
#include "consoles/ControlConsole.h"
#include "consoles/TransparentTest.h"
#include "params/ParameterEditor.h"
#include "params/ParameterIo.h"
#include "rtu/ModbusIo.h"

#include "SimBench.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int kLongTimeoutMs = 10000;

// A bench on a pseudo-terminal, or connected over TCP to the same device.
struct Link
{
    SimBench bench{QStringLiteral("01"), false};
    TcpEndpoint service{&bench.device};
    QStringList said; // dialogue, command window and log lines

    bool open(bool tcp)
    {
        Session &s = bench.session;
        for (auto signal : {&Reporter::controlDialogueLine, &Reporter::commandOutput, &Reporter::logLine,
                            &Reporter::dialogueLine})
            QObject::connect(&s.reporter(), signal, [this](const QString &line) { said << line; });
        if (!tcp) {
            bench.openPort();
            return s.channel().isSerialOpen();
        }
        QString error;
        if (!service.listen("127.0.0.1", 0, &error))
            return false;
        QSignalSpy connected(&s.channel(), &DeviceChannel::tcpConnected);
        s.connectMaintenance("127.0.0.1", QStringLiteral("580417"), service.port());
        return connected.wait(2000);
    }
    // Replies opening took: the channel selection over a serial line.
    int openingReplies(bool tcp) const { return tcp ? 0 : 1; }
};

} // namespace

class TestLineLoss : public QObject
{
    Q_OBJECT
private slots:
    void lossEndsTheWaitAndIsNamed_data();
    void lossEndsTheWaitAndIsNamed();
    void nothingWaitsWithoutAChannel();
    void dataRepliesByTheirFrame_data();
    void dataRepliesByTheirFrame();
    void segmentsFarApartOverTcp_data();
    void segmentsFarApartOverTcp();
};

void TestLineLoss::lossEndsTheWaitAndIsNamed_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("dropAt");   // the reply (of the operation's) in which the line drops
    QTest::addColumn<QString>("named"); // a line said afterwards contains this
    struct Row
    {
        const char *operation;
        int dropAt;
        const char *named;
        bool serialOnly;
    };
    const Row rows[] = {
        {"status", 1, "DTU状态读取失败，数据通道已断开！", false},
        {"version and IMEI", 1, "DTU版本号读取失败，数据通道已断开！", false},
        {"clock", 1, "设备时钟读取失败，数据通道已断开！", false},
        {"reset", 1, "[复位设备失败，数据通道已断开！]", false},
        {"read", 1, "[参数读取失败，数据通道已断开！]", false},
        {"write pass, second row", 2, "[参数设置失败，数据通道已断开！]", false},
        {"command window", 1, "[命令执行失败，数据通道已断开！]", false},
        {"RTU window", 1, "RTU读取失败，数据通道已断开！", false},
        {"send", 1, "", false},
        {"work mode", 1, "[工作模式切换失败，数据通道已断开！]", true},
    };
    for (const bool tcp : {false, true})
        for (const Row &r : rows)
            if (!(tcp && r.serialOnly))
                QTest::addRow("%s / %s", r.operation, tcp ? "tcp" : "pty")
                    << QString::fromUtf8(r.operation) << tcp << r.dropAt << QString::fromUtf8(r.named);
}

void TestLineLoss::lossEndsTheWaitAndIsNamed()
{
    QFETCH(QString, operation);
    QFETCH(bool, tcp);
    QFETCH(int, dropAt);
    QFETCH(QString, named);
    Link link;
    QVERIFY(link.open(tcp));
    Session &s = link.bench.session;
    s.protocol().timeouts.overrideReplyTimeout(kLongTimeoutMs);
    link.bench.device.faults.hangUpAtReply = link.openingReplies(tcp) + dropAt;
    QElapsedTimer sinceDrop;
    QObject::connect(&link.bench.device, &SimulatedDevice::event, [&](const QString &e) {
        if (e == QLatin1String("line dropped"))
            sinceDrop.start();
    });
    link.bench.frames.clear();

    bool failed = true;
    if (operation == "status") {
        failed = !s.console().readState();
    } else if (operation == "version and IMEI") {
        failed = !s.console().readVersionAndImei();
        QVERIFY2(!link.bench.frames.contains("E025"), "the IMEI request went out after the loss");
    } else if (operation == "clock") {
        failed = !s.console().readClock();
    } else if (operation == "reset") {
        const int result = s.protocol().resetDevice();
        failed = result != Ok;
        link.said << resulttexts::text(Operation::Reset, result);
    } else if (operation == "read") {
        failed = !s.parameters().readButton();
        link.said << s.reporter().resultPanelText();
    } else if (operation == "write pass, second row") {
        for (const char *number : {"0034", "0035", "0036"}) {
            const int row = s.lists().main.findRow(number);
            QVERIFY(row >= 0);
            s.lists().addPending(s.lists().main, number);
        }
        failed = s.parameters().writePendingRows() < 0;
        QCOMPARE(link.bench.frames.size(), 2); // the third row was not sent
        // Neither the row the loss cut nor the one never sent lost its mark.
        QStringList pending = s.lists().pending();
        pending.sort();
        QCOMPARE(pending, (QStringList{"0035", "0036"}));
    } else if (operation == "command window") {
        // OnReply would say "answered": it is not run on the silence.
        failed = s.commands().run("state", "'{\"TYPE\":\"PACKET\",\"CMD\":\"E004\",\"DATA\":\"\"}'",
                                  "'answered'")
                 == CommandRunner::Outcome::LineLost;
        QVERIFY(!link.said.contains("answered"));
    } else if (operation == "RTU window") {
        ModbusIo io(s.protocol(), s.reporter(), s.state());
        QSignalSpy done(&io, &ModbusIo::readFinished);
        QVERIFY(io.startRead());
        QVERIFY(done.wait(kLongTimeoutMs));
        failed = done.first().at(0).value<ModbusIo::Result>().kind == ModbusIo::Result::LineLost;
    } else if (operation == "send") {
        const SendOutcome sent = s.transparent().send("0102030405060708090A", true, "20000");
        failed = sent.channelLost && !sent.complete();
    } else if (operation == "work mode") {
        s.protocol().timeouts.workMode = 2000;
        failed = s.protocol().switchWorkMode(1, true) == LineLost;
    }
    QVERIFY2(sinceDrop.isValid(), qPrintable("the device never dropped the line: " + link.said.join('|')));
    // Well inside the long reply timeout: the wait ended with the line.
    QVERIFY2(sinceDrop.elapsed() < kLongTimeoutMs / 5, qPrintable(QString::number(sinceDrop.elapsed())));
    QVERIFY(failed);
    QVERIFY(!s.channel().isOpen());
    if (!named.isEmpty())
        QVERIFY2(link.said.filter(named).size() >= 1, qPrintable(link.said.join('|')));
}

// Without a channel nothing waits: the user is told at once.
void TestLineLoss::nothingWaitsWithoutAChannel()
{
    SimBench b(QStringLiteral("01"), false);
    b.session.protocol().timeouts.overrideReplyTimeout(kLongTimeoutMs);
    QSignalSpy inform(&b.session.reporter(), &Reporter::inform);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!b.session.console().readState());
    QVERIFY(!b.session.console().readVersionAndImei());
    QVERIFY(!b.session.console().readClock());
    QVERIFY(clock.elapsed() < kLongTimeoutMs / 5);
    QCOMPARE(inform.count(), 3);
    QCOMPARE(inform.first().at(0).toString(), Reporter::noChannelText());
}

void TestLineLoss::dataRepliesByTheirFrame_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("code"); // the reply's command word; -1 the request's own
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("line"); // the console's first line
    const struct
    {
        const char *read;
        int other; // another data command's word
        const char *good;
        const char *failed;
    } reads[] = {
        {"version", 0xE025, "DTU版本号=WL260", "DTU版本号读取失败"},
        {"imei", 0xE003, "IMEI=865012045678901", "IMEI读取失败"},
        {"clock", 0xE003, "设备时钟读取成功", "设备时钟读取失败"},
    };
    for (const bool tcp : {false, true})
        for (const auto &r : reads) {
            const char *over = tcp ? "tcp" : "pty";
            QTest::addRow("%s / own request's code / %s", r.read, over) << r.read << -1 << tcp << r.good;
            QTest::addRow("%s / code | 0080 / %s", r.read, over) << r.read << -2 << tcp << r.good;
            QTest::addRow("%s / another data code / %s", r.read, over) << r.read << r.other << tcp << r.good;
            QTest::addRow("%s / 00F0 / %s", r.read, over) << r.read << 0x00F0 << tcp << r.failed;
            QTest::addRow("%s / 00F1 / %s", r.read, over) << r.read << 0x00F1 << tcp << r.failed;
        }
}

void TestLineLoss::dataRepliesByTheirFrame()
{
    QFETCH(QString, read);
    QFETCH(int, code);
    QFETCH(bool, tcp);
    QFETCH(QString, line);
    Link link;
    QVERIFY(link.open(tcp));
    DeviceFaults &f = link.bench.device.faults;
    f.ownDataCodes = code == -2;
    f.dataReplyCode = code >= 0 ? code : -1;
    link.said.clear();
    ControlConsole &console = link.bench.session.console();
    const bool ok = read == "version" ? console.readVersion() : read == "imei" ? console.readImei() : console.readClock();
    QCOMPARE(ok, !line.contains(QStringLiteral("失败")));
    QStringList shown = link.said;
    shown.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("上行：")) || l.startsWith(QStringLiteral("下行：")); });
    QVERIFY2(!shown.isEmpty() && shown.first().startsWith(line), qPrintable(link.said.join('|')));
}

// A reply in two segments far apart, as a cellular link delivers one: over
// TCP each framed reply comes out as it does whole.
void TestLineLoss::segmentsFarApartOverTcp_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("splitAt"); // bytes in the first segment (0: half)
    for (const char *op : {"status", "csq", "version", "imei", "clock", "set-status", "read"})
        QTest::newRow(op) << QString::fromLatin1(op) << 0;
    // The header itself cut: AA | 55 .., AA 55 | .., AA 55 00 | ..
    for (const int at : {1, 2, 3})
        QTest::addRow("version, after byte %d", at) << QStringLiteral("version") << at;
}

void TestLineLoss::segmentsFarApartOverTcp()
{
    QFETCH(QString, operation);
    QFETCH(int, splitAt);
    QStringList outcome[2];
    for (const int pauseMs : {0, 1000}) {
        Link link;
        QVERIFY(link.open(true));
        Session &s = link.bench.session;
        s.protocol().timeouts.overrideReplyTimeout(3000);
        s.protocol().timeouts.continuationPolls = 40; // the 0.4 s quiet gap a device gets
        link.bench.device.faults.splitPauseMs = pauseMs;
        link.bench.device.faults.splitAt = splitAt;
        link.said.clear();
        ControlConsole &c = s.console();
        bool ok = false;
        if (operation == "status")
            ok = c.readState();
        else if (operation == "csq")
            ok = c.readSignal();
        else if (operation == "version")
            ok = c.readVersion();
        else if (operation == "imei")
            ok = c.readImei();
        else if (operation == "clock")
            ok = c.readClock();
        else if (operation == "set-status")
            ok = c.setState(2);
        else if (operation == "read")
            ok = s.parameters().readButton();
        QVERIFY2(ok, qPrintable(link.said.join('|')));
        // Traces and times of day aside, the same lines.
        for (const QString &l : std::as_const(link.said))
            if (!l.startsWith(QStringLiteral("上行：")) && !l.startsWith(QStringLiteral("下行："))
                && operation != "clock")
                outcome[pauseMs > 0] << l;
    }
    QCOMPARE(outcome[1], outcome[0]);
}

QTEST_GUILESS_MAIN(TestLineLoss)
#include "tst_lineloss.moc"
