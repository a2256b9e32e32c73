// A reply that is whole ends its wait at once; everything else waits for the
// quiet gap. Whichever way a wait ends, every outcome a misbehaving device
// produces must be the same: each case runs once with the early end and
// once with the quiet gap alone, over a pseudo-terminal and over TCP, and
// the two runs must say the same.
#include "consoles/ControlConsole.h"
#include "consoles/TransparentTest.h"
#include "params/ParameterTable.h"
#include "rtu/ModbusIo.h"

#include "PtyPair.h"
#include "SimBench.h"
#include "link/HexCodec.h"
#include "protocol/CommandFrame.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Everything an operation showed: its result, the log (Modbus lines without
// their time), the panel, the consoles' lines.
QString runOperation(SimBench &b, const QString &operation, int settleMs)
{
    Session &s = b.session;
    QStringList shown;
    auto keep = [&shown](const QString &line) {
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
        shown << QString(line).remove(stamp);
    };
    const auto a = QObject::connect(&s.reporter(), &Reporter::logLine, keep);
    const auto c = QObject::connect(&s.reporter(), &Reporter::controlDialogueLine, keep);
    const auto d = QObject::connect(&s.reporter(), &Reporter::commandOutput, keep);
    ControlConsole &console = s.console();
    QString result;
    if (operation == "status") {
        result = QString::number(console.readState());
    } else if (operation == "version") {
        result = QString::number(console.readVersion());
    } else if (operation == "imei") {
        result = QString::number(console.readImei());
    } else if (operation == "reset") {
        result = QString::number(s.protocol().resetDevice());
    } else if (operation == "read") {
        result = QString::number(s.parameters().readParameters());
        for (int i = 0; i < s.lists().main.size(); ++i)
            result += QLatin1Char(' ') + s.lists().main.row(i).hexValue;
    } else if (operation == "mode") {
        s.state().receiveRoute = ReceiveRoute(0);
        result = QString::number(s.protocol().switchWorkMode(1));
    } else if (operation == "command hex") {
        result = QString::number(int(s.commands().run(
            "modbus", "'{\"TYPE\":\"HEX\",\"DATA\":\"01030000001845C0\"}'", "hexinput")));
    } else if (operation == "rtu read") {
        ModbusIo io(s.protocol(), s.reporter(), s.state());
        QSignalSpy done(&io, &ModbusIo::readFinished);
        if (io.startRead())
            done.wait(2000);
        result = done.isEmpty() ? QStringLiteral("not run") : QString::number(done.first().at(0).value<ModbusIo::Result>().kind);
    }
    // What comes late belongs to nobody's reply: let it reach the pump.
    QTest::qWait(settleMs);
    s.pump().tick();
    QObject::disconnect(a);
    QObject::disconnect(c);
    QObject::disconnect(d);
    return result + QLatin1Char('\n') + shown.join(QLatin1Char('\n')) + QStringLiteral("\npanel: ") + s.reporter().resultPanelText();
}

} // namespace

class TestReplyEnds : public QObject
{
    Q_OBJECT
private slots:
    void sameOutcomeEitherWay_data();
    void sameOutcomeEitherWay();
    void bytesAfterAWholeReplyGoToThePump_data();
    void bytesAfterAWholeReplyGoToThePump();
    void chatterBehindAnAcknowledgement();
    void restOfAFrameTakenInOnePiece_data();
    void restOfAFrameTakenInOnePiece();
};

void TestReplyEnds::sameOutcomeEitherWay_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("tcp");
    const QStringList faults{"none", "silent", "refuse", "checksum", "header", "junk", "trailing", "split", "slow", "ignore-mode"};
    // One of each kind of reply: a byte, data after an echoed prefix, data
    // without, an acknowledgement, records, the work-mode acknowledgement,
    // raw bytes of the command window, the Modbus block.
    const QStringList operations{"status", "version", "imei", "reset", "read", "mode", "command hex", "rtu read"};
    for (const bool tcp : {false, true})
        for (const QString &fault : faults)
            for (const QString &operation : operations) {
                if (tcp && operation == "mode")
                    continue; // switched over a serial port only
                if (fault == "ignore-mode" && operation != "mode")
                    continue;
                // Retries meet the second half wherever the clock puts it.
                if (fault == "split" && operation == "mode")
                    continue;
                QTest::addRow("%s / %s / %s", qPrintable(fault), qPrintable(operation), tcp ? "tcp" : "pty")
                    << fault << operation << tcp;
            }
}

void TestReplyEnds::sameOutcomeEitherWay()
{
    QFETCH(QString, fault);
    QFETCH(QString, operation);
    QFETCH(bool, tcp);
    QString outcome[2];
    for (const bool whole : {true, false}) {
        SimBench b(QStringLiteral("01"), !tcp);
        if (fault == "ignore-mode")
            b.device.faults.ignoreWorkModeAttempts = 2;
        else
            setFault(b.device.faults, fault);
        b.device.steadyInputs = true;
        if (fault == "slow")
            b.device.faults.firstByteDelayMs = 60;
        if (fault == "split")
            b.device.faults.splitPauseMs = 200; // far past the quiet gap: split either way
        ReplyTimeouts &t = b.session.protocol().timeouts;
        t.overrideReplyTimeout(150);
        t.workMode = 80;
        t.continuationPolls = 3;
        t.completeWhenWhole = whole;
        TcpEndpoint service(&b.device);
        if (tcp) {
            QString error;
            QVERIFY2(service.listen("127.0.0.1", 0, &error), qPrintable(error));
            QSignalSpy connected(&b.session.channel(), &DeviceChannel::tcpConnected);
            b.session.connectMaintenance("127.0.0.1", QString(), service.port());
            QVERIFY(connected.wait(2000));
            QCoreApplication::processEvents(); // the channel selection that follows
        }
        outcome[whole] = runOperation(b, operation, fault == "split" ? 250 : 30);
    }
    // A whole acknowledgement ends its wait at once: a byte behind it is
    // traced apart, as the pump's, instead of with the reply.
    if (operation == "reset" || operation == "mode")
        outcome[0].replace(QStringLiteral(" \n上行："), QStringLiteral(" "));
    if (operation == "reset" || operation == "mode")
        outcome[1].replace(QStringLiteral(" \n上行："), QStringLiteral(" "));
    QCOMPARE(outcome[1], outcome[0]);
}

// A device that chatters right behind its acknowledgement never falls
// quiet: the whole acknowledgement ends the wait, and the chatter, also
// what came in the same read, goes to the receive pump.
void TestReplyEnds::chatterBehindAnAcknowledgement()
{
    PtyPair pty;
    Session session;
    session.pump().setEnabled(false);
    // Without the early end the wait would collect chatter until this cap.
    session.protocol().timeouts.maxCollectMs = 1500;
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QSignalSpy late(&session.pump(), &ReceivePump::batchReceived);
    const QByteArray ack = frame::build(QByteArray::fromHex("01"), 0x00F0, {}, true);
    QTimer chatter;
    chatter.setInterval(20);
    QObject::connect(&chatter, &QTimer::timeout, [&] { pty.write("lo"); });
    QTimer::singleShot(20, [&] {
        pty.write(ack + "hel");
        chatter.start();
    });
    const QByteArray got = session.protocol().waitForReply(5000, ReplyEnd::Acknowledgement);
    chatter.stop();
    QCOMPARE(got, ack);
    QVERIFY(!late.isEmpty());
    QVERIFY(late.first().at(0).toByteArray().startsWith("hel"));
}

// The early end is real: what follows a whole reply after a pause belongs to
// the receive pump, not to the reply; with the quiet gap alone (or the
// Modbus window) it would have been taken in.
void TestReplyEnds::bytesAfterAWholeReplyGoToThePump_data()
{
    QTest::addColumn<bool>("modbus");
    QTest::addColumn<bool>("whole");
    QTest::newRow("frame, early end") << false << true;
    QTest::newRow("frame, quiet gap") << false << false;
    QTest::newRow("Modbus, early end") << true << true;
    QTest::newRow("Modbus, window") << true << false;
}

void TestReplyEnds::bytesAfterAWholeReplyGoToThePump()
{
    QFETCH(bool, modbus);
    QFETCH(bool, whole);
    PtyPair pty;
    Session session;
    session.pump().setEnabled(false);
    ReplyTimeouts &t = session.protocol().timeouts;
    t.completeWhenWhole = whole;
    t.continuationPolls = 40;
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QSignalSpy late(&session.pump(), &ReceivePump::batchReceived);
    const QByteArray reply = modbus ? QByteArray::fromHex("010330") + QByteArray(48, '\0')
                                    : frame::build({}, 0xE004, QByteArray(1, 2), true);
    QByteArray good = reply;
    if (modbus)
        good += hex::modbusCrcBytes(reply);
    QTimer::singleShot(20, [&] { pty.write(good); });
    QTimer::singleShot(150, [&] { pty.write("X"); });
    QByteArray got;
    if (modbus) {
        ModbusIo io(session.protocol(), session.reporter(), session.state());
        QSignalSpy done(&io, &ModbusIo::readFinished);
        QVERIFY(io.startRead());
        QVERIFY(done.wait(2000));
        got = whole ? good : good + "X";
        // Taken in by the window, the byte trails the block and is set aside.
        QCOMPARE(done.first().at(0).value<ModbusIo::Result>().kind, ModbusIo::Result::Ok);
    } else {
        got = session.protocol().waitForReply(1000);
        QCOMPARE(got, whole ? good : good + "X");
    }
    QTest::qWait(200);
    session.pump().tick();
    session.pump().tick();
    // A loaded machine may hand the late byte over later still.
    for (int i = 0; whole && late.isEmpty() && i < 50; ++i) {
        QTest::qWait(20);
        session.pump().tick();
    }
    QCOMPARE(late.count(), whole ? 1 : 0);
    if (whole)
        QCOMPARE(late.first().at(0).toByteArray(), QByteArray("X"));
}

// Once a frame's length has come, a serial line wakes the wait only when the
// rest is all there, not at every piece the line delivers. A frame that
// stops short of its length is still taken as it came, at the quiet gap,
// and after the wait the line wakes the program at every byte again: a lone
// byte that comes later reaches the receive pump.
void TestReplyEnds::restOfAFrameTakenInOnePiece_data()
{
    QTest::addColumn<int>("sent");          // bytes of the frame the device sends
    QTest::addColumn<bool>("complete");     // the wait ends at the whole frame
    QTest::addColumn<int>("quietSteps");    // the quiet gap, in 10 ms steps
    QTest::addColumn<int>("maxCollectMs");  // the longest a wait collects
    const int size = int(frame::build({}, 0xE004, QByteArray(120, 'd'), true).size());
    QTest::newRow("whole frame") << size << true << 5 << 60000;
    QTest::newRow("stops 40 bytes short") << size - 40 << false << 5 << 60000;
    // The rest could not have come before the quiet gap is judged.
    QTest::newRow("stops far short, short gap") << 40 << false << 2 << 60000;
    // The wait ends while the line still waits for the rest.
    QTest::newRow("stops after its length, collection cut") << 4 << false << 5 << 15;
}

void TestReplyEnds::restOfAFrameTakenInOnePiece()
{
    QFETCH(int, sent);
    QFETCH(bool, complete);
    QFETCH(int, quietSteps);
    QFETCH(int, maxCollectMs);
    PtyPair pty;
    Session session;
    session.pump().setEnabled(false);
    ReplyTimeouts &t = session.protocol().timeouts;
    t.continuationPolls = quietSteps;
    t.maxCollectMs = maxCollectMs;
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    const QByteArray frame = frame::build({}, 0xE004, QByteArray(120, 'd'), true).left(sent);
    // Six bytes a millisecond, as a 57600 baud line delivers them.
    int at = 0;
    QTimer pace;
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        pty.write(frame.mid(at, 6));
        at += 6;
        if (at >= frame.size())
            pace.stop();
    });
    QTimer::singleShot(5, &pace, qOverload<>(&QTimer::start));
    QSignalSpy wakes(&session.channel(), &DeviceChannel::dataArrived);
    const QByteArray got = session.protocol().waitForReply(2000);
    QCOMPARE(got, frame);
    QCOMPARE(frame::isWhole(got, true), complete);
    if (complete)
        QVERIFY2(wakes.count() <= 4, qPrintable(QString::number(wakes.count())));

    QSignalSpy late(&session.pump(), &ReceivePump::batchReceived);
    session.pump().setEnabled(true);
    pty.write("X");
    QTRY_COMPARE_WITH_TIMEOUT(late.count(), 1, 2000);
    QCOMPARE(late.first().at(0).toByteArray(), QByteArray("X"));
}

QTEST_GUILESS_MAIN(TestReplyEnds)
#include "tst_replyends.moc"
