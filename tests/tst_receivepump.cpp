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

// A line as the pump sees it: bytes wait on it until they are taken.
struct FakeLine
{
    QByteArray waiting;
    bool open = true;
    QByteArray take()
    {
        const QByteArray bytes = waiting;
        waiting.clear();
        return bytes;
    }
};

// One step of a timed scenario, "MS:ACTION": at MS milliseconds "+TEXT"
// bytes arrive, "+N*C" N bytes C arrive; "hold", "release"; "take" the
// reply wait takes what waits on the line; "close", "open" the line;
// "late:TEXT" bytes delivered as late; "off", "on".
struct TimedStep
{
    qint64 at;
    QString action;
};

TimedStep timedStep(const QString &step)
{
    const qsizetype colon = step.indexOf(QLatin1Char(':'));
    return {step.left(colon).toLongLong(), step.mid(colon + 1)};
}

QByteArray arriving(const QString &action)
{
    const QString text = action.mid(1);
    const qsizetype star = text.indexOf(QLatin1Char('*'));
    if (star > 0)
        return QByteArray(text.left(star).toInt(), text.at(star + 1).toLatin1());
    return text.toLatin1();
}

} // namespace

class TestReceivePump : public QObject
{
    Q_OBJECT
private slots:
    void batching_data();
    void batching();
    void closedChannelDoesNothing();
    void holdStopsThePumpAndFlushes();
    void batchesOnAFakeClock_data();
    void batchesOnAFakeClock();
    void sleepsOnAQuietPort();
    void counterLineWhileAChannelIsOpen();
    void realTimersCloseBatchesAfterAQuietInterval_data();
    void realTimersCloseBatchesAfterAQuietInterval();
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

// Ticks one interval apart on a fake clock, each finding what the line
// brought since the one before.
void TestReceivePump::batching()
{
    QFETCH(QList<QByteArray>, ticks);
    QFETCH(QList<QByteArray>, batches);
    QFETCH(int, idleTicks);
    ScriptedSource source{ticks};
    qint64 now = 0;
    ReceivePump pump([&] { return source.open; }, [&](QByteArray *b) { return source.poll(b); }, [&] { return now; });
    pump.setEnabled(false); // driven by hand
    QSignalSpy got(&pump, &ReceivePump::batchReceived);
    QSignalSpy idle(&pump, &ReceivePump::idleTick);
    for (int i = 0; i < ticks.size(); ++i) {
        now += pump.intervalMs();
        pump.tick();
    }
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
    pump.setEnabled(true);
    pump.wake();
    QCOMPARE(idle.count(), 0);
    QCOMPARE(source.chunks.size(), 1); // not even polled
}

void TestReceivePump::holdStopsThePumpAndFlushes()
{
    ScriptedSource source{{"AB"}};
    ReceivePump pump([&] { return source.open; }, [&](QByteArray *b) { return source.poll(b); });
    QVERIFY(pump.isRunning());
    QSignalSpy got(&pump, &ReceivePump::batchReceived);
    pump.wake(); // "AB" collected, batch still open
    QVERIFY(source.chunks.isEmpty());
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

void TestReceivePump::batchesOnAFakeClock_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QByteArray>>("batches");
    QTest::addColumn<QByteArray>("takenByWait");
    using B = QList<QByteArray>;
    QTest::newRow("a single burst") << QStringList{"0:+hello"} << B{"hello"} << QByteArray();
    QTest::newRow("bursts 150 ms apart are a batch each")
        << QStringList{"0:+AB", "150:+CD", "300:+EF"} << B{"AB", "CD", "EF"} << QByteArray();
    QTest::newRow("a burst in two reads, then 150 ms quiet")
        << QStringList{"0:+AB", "30:+CD", "180:+EF", "210:+GH"} << B{"ABCD", "EFGH"} << QByteArray();
    QTest::newRow("bursts 50 ms apart are one batch")
        << QStringList{"0:+A", "50:+B", "100:+C", "150:+D", "200:+E"} << B{"ABCDE"} << QByteArray();
    QTest::newRow("a pause shorter than the interval joins, a longer one splits")
        << QStringList{"0:+A", "99:+B", "200:+C", "301:+D"} << B{"AB", "C", "D"} << QByteArray();
    const int chunk = ReceivePump::MaxBatchBytes / 2 + 100;
    const QString many = QStringLiteral(":+%1*s").arg(chunk);
    QTest::newRow("a stream longer than a batch")
        << QStringList{"0" + many, "50" + many, "100" + many, "150" + many, "200" + many}
        << B{QByteArray(2 * chunk, 's'), QByteArray(2 * chunk, 's'), QByteArray(chunk, 's')} << QByteArray();
    QTest::newRow("one read longer than a batch")
        << QStringList{"0:+3000*z", "50:+AB"} << B{QByteArray(3000, 'z'), "AB"} << QByteArray();
    QTest::newRow("a hold closes the batch, the reply stays for the wait")
        << QStringList{"0:+AB", "50:hold", "60:+reply", "80:take", "90:release"} << B{"AB"} << QByteArray("reply");
    QTest::newRow("bytes the reply wait left are collected after it")
        << QStringList{"0:+AB", "50:hold", "60:+XY", "300:release"} << B{"AB", "XY"} << QByteArray();
    QTest::newRow("holds nest")
        << QStringList{"0:hold", "10:hold", "20:+A", "30:release", "40:+B", "50:release"} << B{"AB"} << QByteArray();
    QTest::newRow("line closed mid-batch")
        << QStringList{"0:+AB", "50:+CD", "60:close", "300:open", "310:+EF"} << B{"ABCD", "EF"} << QByteArray();
    QTest::newRow("late bytes close an open batch")
        << QStringList{"0:+AB", "50:late:ZZ", "60:+CD", "300:late:YY"} << B{"ABZZ", "CD", "YY"} << QByteArray();
    QTest::newRow("switched off keeps the batch, on collects again")
        << QStringList{"0:+AB", "50:off", "60:+CD", "200:on"} << B{"ABCD"} << QByteArray();
}

// The pump on a fake clock: bytes arrive at the given moments (each arrival
// wakes it, as the channel's readyRead does) and the pump's tick is run at
// every millisecond while its timer is set; the tick itself judges whether
// its time has come. Besides the batches: a quiet line is never polled twice
// without bytes announced in between.
void TestReceivePump::batchesOnAFakeClock()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<QByteArray>, batches);
    QFETCH(QByteArray, takenByWait);
    FakeLine line;
    qint64 now = 0;
    int quietPolls = 0; // empty polls since bytes were last announced
    ReceivePump pump([&] { return line.open; },
                     [&](QByteArray *bytes) {
                         *bytes = line.take();
                         if (bytes->isEmpty())
                             ++quietPolls;
                         return !bytes->isEmpty();
                     },
                     [&] { return now; });
    QList<QByteArray> seen;
    connect(&pump, &ReceivePump::batchReceived, [&](const QByteArray &batch) { seen << batch; });
    QByteArray waitTook;
    auto runUntil = [&](qint64 t) {
        while (now < t) {
            ++now;
            if (pump.isCollecting())
                pump.tick();
            QVERIFY2(quietPolls <= 1, qPrintable(QStringLiteral("polled a quiet line again at %1 ms").arg(now)));
        }
    };
    for (const QString &text : steps) {
        const TimedStep step = timedStep(text);
        runUntil(step.at);
        const QString &action = step.action;
        if (action.startsWith(QLatin1Char('+'))) {
            line.waiting += arriving(action);
            quietPolls = 0;
            pump.wake();
        } else if (action == "hold") {
            pump.hold();
        } else if (action == "release") {
            quietPolls = 0;
            pump.release();
        } else if (action == "take") {
            waitTook += line.take();
        } else if (action == "close" || action == "open") {
            line.open = action == "open";
        } else if (action.startsWith("late:")) {
            pump.deliver(action.mid(5).toLatin1());
        } else if (action == "off" || action == "on") {
            quietPolls = 0;
            pump.setEnabled(action == "on");
        } else {
            QFAIL(qPrintable("unknown step " + text));
        }
    }
    runUntil(now + 10 * pump.intervalMs());
    QCOMPARE(seen, batches);
    QCOMPARE(waitTook, takenByWait);
    QVERIFY(line.waiting.isEmpty());
    QVERIFY(!pump.isCollecting()); // every case ends on a quiet line
}

// Over a pseudo-terminal: asleep while the device is quiet, woken by its
// bytes; what comes during a hold waits for the holder.
void TestReceivePump::sleepsOnAQuietPort()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    Session session;
    ReceivePump &pump = session.pump();
    pump.setIntervalMs(20);
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QSignalSpy got(&pump, &ReceivePump::batchReceived);
    QTRY_VERIFY(!pump.isCollecting());
    pty.write("hello");
    QTRY_COMPARE(got.count(), 1);
    QCOMPARE(got.first().at(0).toByteArray(), QByteArray("hello"));
    QVERIFY(!pump.isCollecting());

    pump.hold();
    pty.write("reply");
    QByteArray taken;
    QTRY_COMPARE(taken += session.channel().drainInput(), QByteArray("reply"));
    QSignalSpy arrived(&session.channel(), &DeviceChannel::dataArrived);
    pty.write("left");
    QTRY_VERIFY(arrived.count() > 0);
    QVERIFY(!pump.isCollecting());
    QCOMPARE(got.count(), 1);
    pump.release(); // nothing will wake it for bytes that came already
    QTRY_COMPARE(got.count(), 2);
    QCOMPARE(got.last().at(0).toByteArray(), QByteArray("left"));
    QVERIFY(!pump.isCollecting());
}

// The counter line is shown while a channel is open: from its opening,
// before any byte has moved, and after sends, receptions and resets. With
// the port closed a reset shows only at the next opening.
void TestReceivePump::counterLineWhileAChannelIsOpen()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    Session session;
    QSignalSpy counters(&session, &Session::counterText);
    auto shown = [&counters] { return counters.isEmpty() ? QString() : counters.last().at(0).toString(); };
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QTRY_COMPARE(shown(), QStringLiteral("收：0字节，发:0字节"));
    QVERIFY(session.transparent().send("ping", false, "3").complete());
    QTRY_COMPARE(shown(), QStringLiteral("收：0字节，发:12字节"));
    QCOMPARE(pty.read(12), QByteArray("pingpingping"));
    session.link().resetCounters();
    QTRY_COMPARE(shown(), QStringLiteral("收：0字节，发:0字节"));
    pty.write("AB");
    QTRY_COMPARE(shown(), QStringLiteral("收：2字节，发:0字节"));

    session.channel().closeSerial();
    const int before = int(counters.count());
    session.link().resetCounters();
    QTest::qWait(300); // three refresh periods
    QCOMPARE(counters.count(), before);
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QTRY_COMPARE(shown(), QStringLiteral("收：0字节，发:0字节"));
}

void TestReceivePump::realTimersCloseBatchesAfterAQuietInterval_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::newRow("50 ms gaps") << 50;
    QTest::newRow("250 ms gaps") << 250;
}

// With the pump's own timer: every burst arrives whole, once and
// in order, and no batch is closed before the line has been quiet for an
// interval after the last bytes the pump took for it. The times are taken
// where the pump acts (its poll, its batch), so a busy machine that runs
// the timers late changes how bursts are grouped, never these rules.
void TestReceivePump::realTimersCloseBatchesAfterAQuietInterval()
{
    QFETCH(int, gapMs);
    QElapsedTimer clock; // the pump's, and the times it acts at
    clock.start();
    QByteArray line; // what the device has sent and nobody read yet
    qint64 lastTakeAt = -1;
    ReceivePump pump(
        [] { return true; },
        [&](QByteArray *b) {
            *b = line;
            line.clear();
            if (!b->isEmpty())
                lastTakeAt = clock.elapsed();
            return !b->isEmpty();
        },
        [&] { return clock.elapsed(); });
    QList<QByteArray> batches;
    QList<qint64> quietFor; // from the batch's last bytes to its closing
    connect(&pump, &ReceivePump::batchReceived, [&](const QByteArray &batch) {
        batches << batch;
        quietFor << clock.elapsed() - lastTakeAt;
    });
    const int bursts = 5;
    int sent = 0;
    QTimer device;
    device.setInterval(gapMs);
    connect(&device, &QTimer::timeout, [&] {
        if (sent < bursts) {
            line += QByteArray(10, char('a' + sent));
            ++sent;
            pump.wake();
        }
    });
    device.start();
    QTRY_VERIFY_WITH_TIMEOUT(sent == bursts && !pump.isCollecting(), 10000);
    QByteArray all;
    for (const QByteArray &batch : batches) {
        QCOMPARE(batch.size() % 10, 0); // whole bursts only
        all += batch;
    }
    QByteArray expected;
    for (int i = 0; i < bursts; ++i)
        expected += QByteArray(10, char('a' + i));
    QCOMPARE(all, expected);
    for (qint64 quiet : quietFor)
        QVERIFY2(quiet >= pump.intervalMs(), qPrintable(QStringLiteral("closed %1 ms after its last bytes").arg(quiet)));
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

    // Out of transparent mode the dialogue says once why it shows nothing.
    const int dialogueLines = shown ? 2 : 1;
    pty.write(QByteArray("\0A", 2));
    QTRY_VERIFY_WITH_TIMEOUT(log.count() == (traced ? 1 : 0) && dialogue.count() == 1, 3000);
    if (traced)
        QCOMPARE(log.first().at(0).toString(), QStringLiteral("上行：00 41 "));
    if (shown)
        QVERIFY(dialogue.first().at(0).toString().endsWith(QStringLiteral("收到数据 ：{00 41 }\x01" "A")));
    else
        QVERIFY(dialogue.first().at(0).toString().contains(QStringLiteral("设备不在透明传输模式")));
    pty.write(QByteArray("B"));
    QTRY_VERIFY_WITH_TIMEOUT(log.count() == (traced ? 2 : 0) && dialogue.count() == dialogueLines, 3000);
    QTest::qWait(100);
    QCOMPARE(dialogue.count(), dialogueLines); // the note comes once

    // Only what reaches the dialogue is counted.
    const quint32 counted = shown ? 3 : 0;
    QCOMPARE(session.link().receivedByteCount(), counted);
    QTRY_VERIFY(!counters.isEmpty());
    QTRY_COMPARE(counters.last().at(0).toString(), QStringLiteral("收：%1字节，发:0字节").arg(counted));
}

QTEST_GUILESS_MAIN(TestReceivePump)
#include "tst_receivepump.moc"
