#include "link/ReceivePump.h"
#include "link/TrafficText.h"
#include "session/Session.h"

#include "PtyPair.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A device seen through the pump's poll: each tick takes the next chunk.
struct ScriptedSource
{
    QList<QByteArray> chunks;
    bool open = true;
    bool poll(QByteArray *bytes)
    {
        *bytes = chunks.isEmpty() ? QByteArray() : chunks.takeFirst();
        return !bytes->isEmpty();
    }
};

} // namespace

class TestReceivePump : public QObject
{
    Q_OBJECT
private slots:
    void batching_data();
    void batching();
    void closedChannelDoesNothing();
    void holdStopsThePumpAndFlushes();
    void realTimersBatchBursts_data();
    void realTimersBatchBursts();
    void lineFormats();
    void routes_data();
    void routes();
};

void TestReceivePump::batching_data()
{
    QTest::addColumn<QList<QByteArray>>("ticks");
    QTest::addColumn<QList<QByteArray>>("batches");
    QTest::addColumn<int>("idleTicks");
    QTest::newRow("quiet line") << QList<QByteArray>{"", ""} << QList<QByteArray>{} << 2;
    QTest::newRow("burst without gaps is one batch")
        << QList<QByteArray>{"AB", "CD", "EF", ""} << QList<QByteArray>{"ABCDEF"} << 1;
    QTest::newRow("a quiet tick splits")
        << QList<QByteArray>{"AB", "", "CD", ""} << QList<QByteArray>{"AB", "CD"} << 2;
    const QByteArray half(ReceivePump::MaxBatchBytes / 2, 'x');
    QTest::newRow("an endless stream is cut into bounded batches")
        << QList<QByteArray>{half, half, half, half, "y"}
        << QList<QByteArray>{half + half, half + half} << 0;
}

void TestReceivePump::batching()
{
    QFETCH(QList<QByteArray>, ticks);
    QFETCH(QList<QByteArray>, batches);
    QFETCH(int, idleTicks);
    ScriptedSource source{ticks};
    ReceivePump pump([&] { return source.open; }, [&](QByteArray *b) { return source.poll(b); });
    pump.setEnabled(false); // driven by hand: a fake clock
    QSignalSpy got(&pump, &ReceivePump::batchReceived);
    QSignalSpy idle(&pump, &ReceivePump::idleTick);
    for (int i = 0; i < ticks.size(); ++i)
        pump.tick();
    QList<QByteArray> seen;
    for (const auto &args : got)
        seen << args.at(0).toByteArray();
    QCOMPARE(seen, batches);
    QCOMPARE(idle.count(), idleTicks);
}

void TestReceivePump::closedChannelDoesNothing()
{
    ScriptedSource source{{"AB"}};
    source.open = false;
    ReceivePump pump([&] { return source.open; }, [&](QByteArray *b) { return source.poll(b); });
    pump.setEnabled(false);
    QSignalSpy idle(&pump, &ReceivePump::idleTick);
    pump.tick();
    QCOMPARE(idle.count(), 0);
    QCOMPARE(source.chunks.size(), 1); // not even polled
}

void TestReceivePump::holdStopsThePumpAndFlushes()
{
    ScriptedSource source{{"AB"}};
    ReceivePump pump([&] { return source.open; }, [&](QByteArray *b) { return source.poll(b); });
    QVERIFY(pump.isRunning());
    QSignalSpy got(&pump, &ReceivePump::batchReceived);
    pump.tick(); // "AB" collected, batch still open
    QCOMPARE(got.count(), 0);
    pump.hold();
    QCOMPARE(got.count(), 1); // a reply wait must not be glued to earlier bytes
    QVERIFY(!pump.isRunning());
    pump.hold();
    pump.release();
    QVERIFY(!pump.isRunning());
    pump.release();
    QVERIFY(pump.isRunning());
    pump.setEnabled(false);
    QVERIFY(!pump.isRunning());
}

void TestReceivePump::realTimersBatchBursts_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("oneBatch");
    QTest::newRow("50 ms gaps") << 50 << true;
    QTest::newRow("250 ms gaps") << 250 << false;
}

void TestReceivePump::realTimersBatchBursts()
{
    QFETCH(int, gapMs);
    QFETCH(bool, oneBatch);
    QByteArray line; // what the device has sent and nobody read yet
    ReceivePump pump([] { return true; }, [&](QByteArray *b) {
        *b = line;
        line.clear();
        return !b->isEmpty();
    });
    QSignalSpy got(&pump, &ReceivePump::batchReceived);
    int sent = 0;
    QTimer device;
    device.setInterval(gapMs);
    connect(&device, &QTimer::timeout, [&] {
        if (sent < 5) {
            line += QByteArray(10, char('a' + sent));
            ++sent;
        }
    });
    device.start();
    QTRY_VERIFY_WITH_TIMEOUT(sent == 5 && line.isEmpty() && got.count() > 0, 5000);
    QTest::qWait(300);
    QByteArray all;
    for (const auto &args : got)
        all += args.at(0).toByteArray();
    QCOMPARE(all.size(), 50);
    if (oneBatch)
        QCOMPARE(got.count(), 1);
    else
        QCOMPARE(got.count(), 5);
}

void TestReceivePump::lineFormats()
{
    const QTime t(9, 30, 5, 42);
    QCOMPARE(traffictext::receivedLine(t, "AB", "AB", true), QStringLiteral("09:30:05.042 收到数据 ：{41 42 }AB"));
    QCOMPARE(traffictext::receivedLine(t, "AB", "AB", false), QStringLiteral("09:30:05.042 收到数据 ：AB"));
    QCOMPARE(traffictext::zerosAsOnes(QByteArray("\0A", 2)), QByteArray("\x01" "A"));
    QCOMPARE(traffictext::counterLine(120, 48), QStringLiteral("收：120字节，发:48字节"));
    QCOMPARE(traffictext::upTrace(QByteArray::fromHex("aa55")), QStringLiteral("上行：AA 55 "));
}

void TestReceivePump::routes_data()
{
    QTest::addColumn<int>("route");
    QTest::addColumn<int>("accessLevel");
    QTest::addColumn<bool>("traced");
    QTest::addColumn<bool>("shown");
    QTest::newRow("route 0, level 1") << 0 << 1 << true << true;
    QTest::newRow("route 0, level 2") << 0 << 2 << false << true;
    QTest::newRow("route 1 only traces") << 1 << 1 << true << false;
}

void TestReceivePump::routes()
{
    QFETCH(int, route);
    QFETCH(int, accessLevel);
    QFETCH(bool, traced);
    QFETCH(bool, shown);
    PtyPair pty;
    QVERIFY(pty.isValid());
    Session session;
    session.pump().setIntervalMs(20);
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    session.state().receiveRoute = ReceiveRoute(route);
    session.state().accessLevel = AccessLevel(accessLevel);
    session.state().showHex = true;
    QSignalSpy log(&session.reporter(), &Reporter::logLine);
    QSignalSpy dialogue(&session.reporter(), &Reporter::dialogueLine);
    QSignalSpy counters(&session, &Session::counterText);

    pty.write(QByteArray("\0A", 2));
    QTRY_VERIFY_WITH_TIMEOUT(counters.count() > 0 && (log.count() > 0 || dialogue.count() > 0), 3000);
    QTest::qWait(100);

    QCOMPARE(log.count(), traced ? 1 : 0);
    if (traced)
        QCOMPARE(log.first().at(0).toString(), QStringLiteral("上行：00 41 "));
    // Out of transparent mode the dialogue says once why it shows nothing;
    // the counter counts what came either way.
    QCOMPARE(dialogue.count(), 1);
    if (shown)
        QVERIFY(dialogue.first().at(0).toString().endsWith(QStringLiteral("收到数据 ：{00 41 }\x01" "A")));
    else
        QVERIFY(dialogue.first().at(0).toString().contains(QStringLiteral("设备不在透明传输模式")));
    QCOMPARE(session.link().receivedByteCount(), quint32(2));
    QCOMPARE(counters.last().at(0).toString(), QStringLiteral("收：2字节，发:0字节"));
    pty.write(QByteArray("B"));
    QTRY_COMPARE_WITH_TIMEOUT(session.link().receivedByteCount(), quint32(3), 3000);
    QCOMPARE(dialogue.count(), shown ? 2 : 1); // the note comes once
}

QTEST_GUILESS_MAIN(TestReceivePump)
#include "tst_receivepump.moc"
