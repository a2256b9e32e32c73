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

// The pump as it was before it slept: its timer polled the line at every
// tick while it was switched on and not held. The reference the pump that
// wakes on data must agree with.
struct PollingPump
{
    FakeLine &line;
    QList<QByteArray> batches;
    QByteArray batch;
    bool enabled = true;
    int holds = 0;

    void tick()
    {
        if (!enabled || holds > 0)
            return; // the timer was stopped
        if (!line.open) {
            flush();
            return;
        }
        const QByteArray bytes = line.take();
        if (!bytes.isEmpty()) {
            batch += bytes;
            if (batch.size() >= ReceivePump::MaxBatchBytes)
                flush();
            return;
        }
        flush();
    }
    void hold()
    {
        flush();
        ++holds;
    }
    void release()
    {
        if (holds > 0)
            --holds;
    }
    void deliver(const QByteArray &bytes)
    {
        batch += bytes;
        flush();
    }
    void flush()
    {
        if (!batch.isEmpty())
            batches << batch;
        batch.clear();
    }
};

// "+TEXT" bytes arrive, "+N*C" N bytes C arrive; "." the clock ticks once;
// "hold", "release"; "take" the reply wait takes what waits on the line;
// "close", "open" the line; "late:TEXT" bytes delivered as late; "off", "on".
QByteArray arriving(const QString &step)
{
    const QString text = step.mid(1);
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
    void wakeOnDataBatchesAsPolling_data();
    void wakeOnDataBatchesAsPolling();
    void sleepsOnAQuietPort();
    void countersFollowSendsAndResets();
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

void TestReceivePump::wakeOnDataBatchesAsPolling_data()
{
    QTest::addColumn<QStringList>("steps");
    const QString many = QStringLiteral("+%1*s").arg(ReceivePump::MaxBatchBytes / 2 + 100);
    QTest::newRow("a single burst") << QStringList{"+hello", ".", ".", "."};
    QTest::newRow("arrivals within one tick") << QStringList{"+A", "+B", "+C", ".", ".", "."};
    QTest::newRow("gaps shorter than a tick")
        << QStringList{"+AB", ".", "+CD", ".", "+EF", ".", ".", "."};
    QTest::newRow("gaps longer than a tick")
        << QStringList{"+AB", ".", ".", "+CD", ".", ".", ".", ".", ".", "+EF", ".", "."};
    QTest::newRow("short and long gaps mixed")
        << QStringList{".", ".", "+A", ".", "+B", ".", ".", "+C", "+D", ".", ".", ".", "+E", ".", "+F", ".", "."};
    QTest::newRow("a stream longer than a batch")
        << QStringList{many, ".", many, ".", many, ".", many, ".", many, ".", ".", "."};
    QTest::newRow("one read longer than a batch") << QStringList{"+3000*z", ".", "+AB", ".", ".", "."};
    QTest::newRow("a hold closes the batch, the reply stays for the wait")
        << QStringList{"+AB", ".", "hold", "+reply", ".", "take", "release", ".", "."};
    QTest::newRow("bytes the reply wait left are collected after it")
        << QStringList{"+AB", ".", "hold", "+XY", ".", ".", "release", ".", ".", "."};
    QTest::newRow("holds nest")
        << QStringList{"hold", "hold", "+A", ".", "release", ".", "+B", ".", "release", ".", ".", "."};
    QTest::newRow("line closed mid-batch")
        << QStringList{"+AB", ".", "+CD", "close", ".", ".", "open", ".", "+EF", ".", ".", "."};
    QTest::newRow("late bytes close an open batch")
        << QStringList{"+AB", ".", "late:ZZ", "+CD", ".", ".", "late:YY", ".", "."};
    QTest::newRow("switched off keeps the batch, on collects again")
        << QStringList{"+AB", ".", "off", "+CD", ".", ".", "on", ".", ".", "."};
}

// The same bytes at the same moments, given to the pump as it polled at every
// tick and to the pump that sleeps until bytes come: the same batches, and
// the sleeping pump never polls a quiet line twice without being woken.
void TestReceivePump::wakeOnDataBatchesAsPolling()
{
    QFETCH(QStringList, steps);
    FakeLine polledLine, wokenLine;
    PollingPump polling{polledLine};
    int quietPolls = 0; // empty polls since the pump was last woken
    ReceivePump pump([&] { return wokenLine.open; }, [&](QByteArray *bytes) {
        *bytes = wokenLine.take();
        if (bytes->isEmpty())
            ++quietPolls;
        return !bytes->isEmpty();
    });
    QList<QByteArray> woken;
    connect(&pump, &ReceivePump::batchReceived, [&](const QByteArray &batch) { woken << batch; });
    QList<QByteArray> takenByPolled, takenByWoken;
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('+'))) {
            polledLine.waiting += arriving(step);
            wokenLine.waiting += arriving(step);
            quietPolls = 0;
            pump.wake(); // the channel's readyRead
        } else if (step == ".") {
            polling.tick();
            if (pump.isCollecting()) // the timer runs only while collecting
                pump.tick();
        } else if (step == "hold") {
            polling.hold();
            pump.hold();
        } else if (step == "release") {
            polling.release();
            quietPolls = 0;
            pump.release();
        } else if (step == "take") {
            takenByPolled << polledLine.take();
            takenByWoken << wokenLine.take();
        } else if (step == "close" || step == "open") {
            polledLine.open = wokenLine.open = step == "open";
        } else if (step.startsWith("late:")) {
            polling.deliver(step.mid(5).toLatin1());
            pump.deliver(step.mid(5).toLatin1());
        } else if (step == "off" || step == "on") {
            polling.enabled = step == "on";
            quietPolls = 0;
            pump.setEnabled(step == "on");
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
        QVERIFY2(quietPolls <= 1, qPrintable("polled a quiet line again at " + step));
    }
    QVERIFY(!polling.batches.isEmpty());
    QCOMPARE(woken, polling.batches);
    QCOMPARE(takenByWoken, takenByPolled);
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

// The counters show sends and resets too, with nothing received to wake the
// pump.
void TestReceivePump::countersFollowSendsAndResets()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    Session session;
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QSignalSpy counters(&session, &Session::counterText);
    auto shown = [&counters] { return counters.isEmpty() ? QString() : counters.last().at(0).toString(); };
    QVERIFY(session.transparent().send("ping", false, "3").complete());
    QTRY_COMPARE(shown(), QStringLiteral("收：0字节，发:12字节"));
    QCOMPARE(pty.read(12), QByteArray("pingpingping"));
    session.link().resetCounters();
    QTRY_COMPARE(shown(), QStringLiteral("收：0字节，发:0字节"));
    pty.write("AB");
    QTRY_COMPARE(shown(), QStringLiteral("收：2字节，发:0字节"));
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
            pump.wake();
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
