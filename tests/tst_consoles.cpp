/*
 * Tests of the transparent send console, the control console and the command window. Most run on a
 * Session whose serial channel is opened on a pseudo-terminal, while the test reads and writes the
 * far end. Effects are read from QSignalSpy copies of Reporter signals, from the link's byte
 * counters and from the bytes that reach the pty. The control console rows use a SimBench instead,
 * and each row sets its simulated device's faults by name.
 */
#include "consoles/ControlConsole.h"
#include "consoles/TransparentTest.h"

#include "PtyPair.h"
#include "SimBench.h"

#include <QSignalSpy>
#include <QElapsedTimer>
#include <QtTest>

namespace {

QStringList texts(const QSignalSpy &spy)
{
    // Collects each recorded emission's first argument as text, in emission order.
    QStringList out;
    for (const auto &args : spy)
        out << args.at(0).toString();
    return out;
}

// A session on a pseudo-terminal whose far end the test plays.
struct Line
{
    PtyPair pty;
    Session session;
    Line()
    {
        // The pump is left off here; echoPeerShowsInDialogue turns it on with a 20 ms interval so
        // the peer's echo is shown.
        session.pump().setEnabled(false);
        // Short reply and continuation waits keep the tests quick where the test side never
        // answers.
        session.protocol().timeouts.overrideReplyTimeout(300);
        session.protocol().timeouts.continuationPolls = 5;
        session.script().evaluate("function PrevCmd() { return ''; }");
        // Opens the pty's slave end at 57600 baud, 8N1; the test plays the other end through pty.
        session.channel().openSerial(pty.slavePath(), "57600", "8N1");
    }
};

} // namespace

class TestConsoles : public QObject
{
    Q_OBJECT
private slots:
    void inputBytes_data();
    void inputBytes();
    void modbusCrcClicks();
    void echoLine();
    void sendRepeatsAndCounts();
    void stalledSendCountsWhatLeft_data();
    void stalledSendCountsWhatLeft();
    void timedSendKeepsPaceAndStops_data();
    void timedSendKeepsPaceAndStops();
    void sendNeedsChannelAndData();
    void echoPeerShowsInDialogue();
    void controlConsole_data();
    void controlConsole();
    void stateWithoutLine();
    void stateEntries();
    void commandWindow_data();
    void commandWindow();
    void commandWithoutReply();
    void commandThatCannotRun_data();
    void commandThatCannotRun();
};

// In hex mode every kind of whitespace is skipped and an odd last digit is dropped, so ABC gives
// AB. One character that is not a hex digit, even a full-width one, empties the whole result. Text
// mode encodes as GBK, so 参数 becomes four bytes.
void TestConsoles::inputBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hexMode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("hex with spaces") << "01 03 00 00 00 0A" << true << QByteArray::fromHex("01030000000a");
    QTest::newRow("odd digit dropped") << "ABC" << true << QByteArray::fromHex("ab");
    QTest::newRow("spaces only") << "   " << true << QByteArray();
    QTest::newRow("line breaks and tabs") << "01 03\n00\t0A\r\n" << true << QByteArray::fromHex("0103000a");
    // Anything else is refused whole, never read as some other bytes.
    QTest::newRow("pasted junk") << "zz" << true << QByteArray();
    QTest::newRow("junk inside") << "01 03 0G 0A" << true << QByteArray();
    QTest::newRow("full-width digits") << QStringLiteral("０１") << true << QByteArray();
    QTest::newRow("text") << "hello" << false << QByteArray("hello");
    QTest::newRow("text in GBK") << QStringLiteral("参数") << false << QByteArray::fromHex("b2cecafd");
}

void TestConsoles::inputBytes()
{
    QFETCH(QString, text);
    QFETCH(bool, hexMode);
    QFETCH(QByteArray, bytes);
    QCOMPARE(TransparentTest::inputBytes(text, hexMode), bytes);
}

// The CRC is appended as four uppercase hex digits after the input with its spaces removed, so 12
// digits become 16. A second click adds a CRC over all 16, giving 20.
void TestConsoles::modbusCrcClicks()
{
    const QString once = TransparentTest::appendModbusCrc("01 03 00 00 00 0A");
    QCOMPARE(once, QStringLiteral("01030000000AC5CD"));
    const QString twice = TransparentTest::appendModbusCrc(once);
    QCOMPARE(twice.left(16), once);
    QCOMPARE(twice.size(), 20); // the second CRC covers the first
    QCOMPARE(TransparentTest::appendModbusCrc(""), QStringLiteral("FFFF"));
}

// With the hex flag the bytes are listed as spaced hex in braces before the text itself. The time
// shows milliseconds, and the count comes from the repeat string.
void TestConsoles::echoLine()
{
    const QTime t(9, 30, 5, 42);
    QCOMPARE(TransparentTest::sentLine(t, "AB", true, "10"), QStringLiteral("09:30:05.042 发送数据：{41 42 }AB[10次]"));
    QCOMPARE(TransparentTest::sentLine(t, "hello", false, "1"), QStringLiteral("09:30:05.042 发送数据：hello[1次]"));
}

// Ten repetitions of five bytes arrive back to back and count 50, and the six hex bytes bring the
// total to 56. Each send logs a single dialogue line, however many repetitions it made.
void TestConsoles::sendRepeatsAndCounts()
{
    Line line;
    QSignalSpy dialogue(&line.session.reporter(), &Reporter::dialogueLine);
    QVERIFY(line.session.transparent().send("hello", false, "10").complete());
    QCOMPARE(line.pty.read(50), QByteArray("hello").repeated(10));
    QCOMPARE(line.session.link().sentByteCount(), quint32(50));
    QCOMPARE(dialogue.count(), 1);
    QVERIFY(dialogue.first().at(0).toString().endsWith(QStringLiteral("发送数据：hello[10次]")));
    QVERIFY(line.session.transparent().send("01 03 00 00 00 0A", true, "1").complete());
    QCOMPARE(line.pty.read(6), QByteArray::fromHex("01030000000a"));
    QCOMPARE(line.session.link().sentByteCount(), quint32(56));
    // The CRC on every send: each repetition carries it, the input stays.
    QVERIFY(line.session.transparent().send("01 03 00 00 00 0A", true, "2", {}, true).complete());
    QCOMPARE(line.pty.read(16), QByteArray::fromHex("01030000000ac5cd").repeated(2));
    QVERIFY(dialogue.last().at(0).toString().contains(QStringLiteral("发送数据：{01 03 00 00 00 0A C5 CD }")));
    QVERIFY(dialogue.last().at(0).toString().endsWith(QStringLiteral("[2次]")));
}

// A peer that stops reading: the send ends (stalled, or stopped), and what
// the counter and the echo say is what the peer gets, nothing more later.
void TestConsoles::stalledSendCountsWhatLeft_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("stalled") << false;
    QTest::newRow("stopped on a full line") << true;
}

void TestConsoles::stalledSendCountsWhatLeft()
{
    QFETCH(bool, stop);
    Line line;
    QSignalSpy dialogue(&line.session.reporter(), &Reporter::dialogueLine);
    QElapsedTimer clock;
    clock.start();
    SendPace pace;
    // In the stalled row the send ends once the line stays full for 300 ms. In the stopped row the
    // stall limit is a minute, so only the stop request after 800 ms ends it.
    pace.stallMs = stop ? 60000 : 300;
    if (stop)
        pace.stopRequested = [&] { return clock.elapsed() > 800; };
    const SendOutcome sent = line.session.transparent().send("hello", false, "50000", pace);
    QVERIFY(!sent.complete());
    // 50000 repetitions are 250000 bytes, more than fits while the peer reads nothing, so the send
    // ends part way with some bytes out.
    QVERIFY(sent.bytes > 0 && sent.bytes < 250000);
    // The peer reads again: everything that will ever come.
    QByteArray received;
    // Reads one byte at a time with a 500 ms wait, draining what is buffered after each, until
    // nothing more comes.
    for (QByteArray chunk = line.pty.read(1, 500); !chunk.isEmpty(); chunk = line.pty.read(1, 500))
        received += chunk + line.pty.readAvailable();
    QCOMPARE(qint64(received.size()), sent.bytes);
    QCOMPARE(qint64(line.session.link().sentByteCount()), sent.bytes);
    QCOMPARE(dialogue.count(), 1);
    // The echo counts whole repetitions, sent.bytes divided by five.
    QVERIFY(dialogue.first().at(0).toString().endsWith(QStringLiteral("发送数据：hello[%1次]").arg(sent.bytes / 5)));
}

void TestConsoles::timedSendKeepsPaceAndStops_data()
{
    QTest::addColumn<int>("repeat");
    QTest::addColumn<int>("stopAfter"); // repetitions the peer sees before "停止"; 0: none
    QTest::addColumn<bool>("untilStopped");
    QTest::newRow("every repetition at its time") << 5 << 0 << false;
    QTest::newRow("stopped during the pauses") << 100 << 3 << false;
    QTest::newRow("until stopped, past the count") << 1 << 4 << true;
}

void TestConsoles::timedSendKeepsPaceAndStops()
{
    QFETCH(int, repeat);
    QFETCH(int, stopAfter);
    QFETCH(bool, untilStopped);
    // The rows run at 60 ms between repetitions. Repeat 100 stopped after 3 gives sent 3 and an
    // incomplete send, and repeat 1 with untilStopped goes on past its count until 4 have gone.
    const int intervalMs = 60;
    Line line;
    QSignalSpy dialogue(&line.session.reporter(), &Reporter::dialogueLine);
    // The times are the sender's own: when the count of bytes handed to the
    // line completes a repetition. A peer's arrival times would also hold
    // how late a busy machine let the peer look.
    QVector<qint64> sentAt;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&line.session.link(), &DeviceLink::countersChanged, [&] {
        // Records one time per completed five-byte repetition, catching up when one counter change
        // covers several.
        while (line.session.link().sentByteCount() >= quint32(5 * (sentAt.size() + 1)))
            sentAt << clock.elapsed();
    });
    // The peer takes what comes, so the line never fills.
    QByteArray received;
    QTimer peer;
    QObject::connect(&peer, &QTimer::timeout, [&] { received += line.pty.readAvailable(); });
    peer.start(2);
    // The stop check turns true once stopAfter repetitions have been timed; stopAfter 0 never
    // stops.
    const SendPace pace{intervalMs, [&] { return stopAfter > 0 && sentAt.size() >= stopAfter; }, untilStopped};
    const SendOutcome outcome = line.session.transparent().send("hello", false, QString::number(repeat), pace);
    peer.stop();
    // Waits up to 2 s for the bytes still missing from the 5 × sent expected.
    received += line.pty.read(5 * outcome.sent - int(received.size()), 2000); // whatever was still on its way

    const int expected = stopAfter > 0 ? stopAfter : repeat;
    QCOMPARE(outcome.sent, expected);
    QCOMPARE(outcome.complete(), stopAfter == 0);
    QCOMPARE(received, QByteArray("hello").repeated(expected));
    QCOMPARE(line.session.link().sentByteCount(), quint32(5 * expected));
    QCOMPARE(dialogue.count(), 1);
    QVERIFY(dialogue.first().at(0).toString().endsWith(QStringLiteral("发送数据：hello[%1次]").arg(expected)));
    // Never early: repetition i leaves no sooner than i intervals after the
    // first (a late one does not push the others back).
    QCOMPARE(sentAt.size(), expected);
    for (int i = 1; i < sentAt.size(); ++i)
        QVERIFY2(sentAt[i] - sentAt[0] >= qint64(i) * intervalMs,
                 qPrintable(QStringLiteral("repetition %1 at %2 ms").arg(i).arg(sentAt[i] - sentAt[0])));
}

void TestConsoles::sendNeedsChannelAndData()
{
    Session session;
    QSignalSpy inform(&session.reporter(), &Reporter::inform);
    // Without an open channel nothing starts, and one inform names the cause.
    QVERIFY(!session.transparent().send("hello", false, "1").started);
    QCOMPARE(texts(inform), QStringList{"数据通道未打开，请先打开串口或建立TCP链接"});
    Line line;
    QSignalSpy dialogue(&line.session.reporter(), &Reporter::dialogueLine);
    // An input of nothing but spaces gives no bytes in hex mode, so nothing starts.
    QVERIFY(!line.session.transparent().send("   ", true, "1").started);
    // This spy starts after the spaces row, so it holds only the too-long message, which gives
    // both counts.
    QSignalSpy tooLong(&line.session.reporter(), &Reporter::inform);
    QVERIFY(!line.session.transparent().send(QString(TransparentTest::MaxInputChars + 1, 'A'), false, "1").started);
    QCOMPARE(texts(tooLong), QStringList{"发送数据过长：100001 个字符，最多 100000 个字符，未发送"});
    QCOMPARE(dialogue.count(), 0);
    QCOMPARE(line.session.link().sentByteCount(), quint32(0));
    QVERIFY(line.pty.read(1, 200).isEmpty());
}

void TestConsoles::echoPeerShowsInDialogue()
{
    Line line;
    line.session.pump().setIntervalMs(20);
    line.session.pump().setEnabled(true);
    QSignalSpy dialogue(&line.session.reporter(), &Reporter::dialogueLine);
    QSignalSpy counters(&line.session, &Session::counterText);
    QVERIFY(line.session.transparent().send(QStringLiteral("回声"), false, "1").complete());
    // The two characters are four bytes in GBK. The peer writes them back, and the enabled pump
    // then reads and shows them.
    line.pty.write(line.pty.read(4)); // the peer echoes what it got
    QTRY_COMPARE(dialogue.count(), 2);
    QVERIFY(dialogue.last().at(0).toString().endsWith(QStringLiteral("收到数据 ：回声")));
    // The counters are shown a moment after they change.
    QTRY_COMPARE(counters.isEmpty() ? QString() : counters.last().at(0).toString(), QStringLiteral("收：4字节，发:4字节"));
}

// Each row lists the control dialogue lines of the seven calls in controlConsole, in call order,
// and the status-setting log line. Every failing row follows the same pattern, with the reason
// chosen by the fault. The version and IMEI reads still print an empty value, and the failed clock
// read leaves an empty line where the time would be.
void TestConsoles::controlConsole_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("dialogue");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("answers") << ""
                             << QStringList{"DTU状态=2,待机状态", "DTU CSQ=23", "DTU版本号=WL260-V2.1.7",
                                            "IMEI=865012045678901", "设备时钟读取成功", "<clock>",
                                            "设置设备时钟=<clock>", "[设备时钟设置成功]"}
                             << QStringList{"[状态设置成功]"};
    QTest::newRow("silent") << "silent"
                            << QStringList{"DTU状态读取失败，设备无响应！", "信号读取失败", "DTU版本号读取失败",
                                           "DTU版本号=", "IMEI读取失败", "IMEI=", "设备时钟读取失败", "",
                                           "设置设备时钟=<clock>", "[设备时钟设置失败，设备无响应！]"}
                            << QStringList{"[状态设置失败，设备无响应！]"};
    QTest::newRow("bad checksum") << "checksum"
                                  << QStringList{"DTU状态读取失败，返回帧校验错误！", "信号读取失败", "DTU版本号读取失败",
                                                 "DTU版本号=", "IMEI读取失败", "IMEI=", "设备时钟读取失败", "",
                                                 "设置设备时钟=<clock>", "[设备时钟设置失败，返回帧校验错误！]"}
                                  << QStringList{"[状态设置失败，返回帧校验错误！]"};
    QTest::newRow("no header") << "header"
                               << QStringList{"DTU状态读取失败，参数错误！", "信号读取失败", "DTU版本号读取失败",
                                              "DTU版本号=", "IMEI读取失败", "IMEI=", "设备时钟读取失败", "",
                                              "设置设备时钟=<clock>", "[设备时钟设置失败，参数错误！]"}
                               << QStringList{"[状态设置失败，参数错误！]"};
}

void TestConsoles::controlConsole()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, dialogue);
    QFETCH(QStringList, log);
    SimBench b;
    setFault(b.device.faults, fault);
    // Only the silent device gets a 100 ms reply timeout, as each of its calls ends by waiting out
    // the timeout.
    if (b.device.faults.silent)
        b.session.protocol().timeouts.overrideReplyTimeout(100);
    b.session.state().accessLevel = AccessLevel(2); // no traffic lines in the log
    // Drops what the bench logged before, so only lines from these calls are matched.
    b.log.clear();
    QSignalSpy said(&b.session.reporter(), &Reporter::controlDialogueLine);
    ControlConsole &console = b.session.console();
    console.readState();
    console.readSignal();
    console.readVersion();
    console.readImei();
    console.readClock();
    console.setClock();
    console.setState(5);
    QStringList seen = texts(said);
    // Clock texts depend on the moment: compare their shape.
    for (QString &line : seen) {
        static const QRegularExpression clock(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
        line.replace(clock, QStringLiteral("<clock>"));
    }
    QCOMPARE(seen, dialogue);
    // Only lines starting with [状态, which come from setState, are compared.
    QStringList logged = b.log.filter(QRegularExpression(QStringLiteral("^\\[状态")));
    QCOMPARE(logged, log);
}

void TestConsoles::stateWithoutLine()
{
    SimBench b;
    // State 7 reads successfully yet adds no dialogue line.
    b.device.state = 7;
    QSignalSpy said(&b.session.reporter(), &Reporter::controlDialogueLine);
    QVERIFY(b.session.console().readState());
    QCOMPARE(said.count(), 0);
}

void TestConsoles::stateEntries()
{
    // The code is the number before the dash; an empty entry gives -1.
    QCOMPARE(ControlConsole::stateCodeFromEntry(QStringLiteral("00-睡眠状态")), 0);
    QCOMPARE(ControlConsole::stateCodeFromEntry(QStringLiteral("02-待机状态")), 2);
    QCOMPARE(ControlConsole::stateCodeFromEntry(QStringLiteral("05-GPRS状态")), 5);
    QCOMPARE(ControlConsole::stateCodeFromEntry(QString()), -1);
}

// Each OnClick evaluates to a JSON string. HEX sends DATA decoded, ASCII sends CMD as text, and
// PACKET sends a frame built from CMD and DATA, here the masked clock frame of the frame tests.
// Any other TYPE sends the JSON text as it stands. The HEX and ASCII rows also check the first log
// line.
void TestConsoles::commandWindow_data()
{
    QTest::addColumn<QString>("onClick");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("HEX") << "'{\"TYPE\":\"HEX\",\"DATA\":\"0103\"}'" << QByteArray::fromHex("0103") << "下行HEX：0103";
    QTest::newRow("ASCII") << "'{\"TYPE\":\"ASCII\",\"CMD\":\"AT\"}'" << QByteArray("AT") << "下行ASCII：AT";
    QTest::newRow("PACKET") << "'{\"TYPE\":\"PACKET\",\"CMD\":\"E00E\",\"DATA\":\"\"}'"
                            << QByteArray::fromHex("aa550004e00eab3f") << "";
    QTest::newRow("other type") << "'{\"TYPE\":\"RAW\"}'" << QByteArray("{\"TYPE\":\"RAW\"}") << "";
}

void TestConsoles::commandWindow()
{
    QFETCH(QString, onClick);
    QFETCH(QByteArray, sent);
    QFETCH(QString, logLine);
    Line line;
    QSignalSpy output(&line.session.reporter(), &Reporter::commandOutput);
    QSignalSpy log(&line.session.reporter(), &Reporter::logLine);
    // The peer answers 0A 0B after 50 ms, and OnReply sees that answer as hexinput.
    QTimer::singleShot(50, [&] { line.pty.write(QByteArray::fromHex("0a0b")); });
    QCOMPARE(line.session.commands().run("probe", onClick, "'got ' + hexinput"), CommandRunner::Outcome::Answered);
    QCOMPARE(line.pty.read(sent.size()), sent);
    QCOMPARE(texts(output), (QStringList{"[probe]", "got 0A0B"}));
    const QStringList logged = texts(log);
    if (!logLine.isEmpty())
        QCOMPARE(logged.first(), logLine);
    QCOMPARE(logged.count(QStringLiteral("上行：0A 0B ")), 1); // traced once
}

void TestConsoles::commandWithoutReply()
{
    Line line;
    QSignalSpy output(&line.session.reporter(), &Reporter::commandOutput);
    QSignalSpy log(&line.session.reporter(), &Reporter::logLine);
    QCOMPARE(line.session.commands().run("quiet", "'{\"TYPE\":\"HEX\",\"DATA\":\"01\"}'", "'reply [' + hexinput + ']'"),
             CommandRunner::Outcome::NoReply);
    // With no answer the trace logs an empty 上行 line, and OnReply still runs with an empty
    // hexinput.
    QCOMPARE(texts(log).last(), QStringLiteral("上行："));
    QCOMPARE(texts(output).last(), QStringLiteral("reply []"));

    // Cancelled while it waits, or before it went: said so, and OnReply
    // does not judge the silence.
    for (const bool atStart : {false, true}) {
        Line on;
        QSignalSpy said(&on.session.reporter(), &Reporter::commandOutput);
        on.session.protocol().timeouts.commandWindow = 60000; // only the cancel ends the wait
        bool cancelAtStart = atStart;
        // In the start case the handler cancels on the first switch to busy, and std::exchange
        // clears the flag so it fires only once. Otherwise a 50 ms timer cancels during the wait.
        connect(&on.session.operations(), &OperationRunner::busyChanged, &on.session, [&](bool busy) {
            if (busy && std::exchange(cancelAtStart, false))
                on.session.cancelOperation();
        });
        if (!atStart)
            QTimer::singleShot(50, &on.session, &Session::cancelOperation);
        QCOMPARE(on.session.commands().run("stopped", "'{\"TYPE\":\"HEX\",\"DATA\":\"01\"}'", "'reply'"),
                 CommandRunner::Outcome::Cancelled);
        QCOMPARE(texts(said), (QStringList{"[stopped]", "[操作已取消]"}));
        QTest::qWait(20);
        // Cancelled at the start, no byte reaches the line; cancelled while waiting, the 01 had
        // already gone.
        QCOMPARE(on.pty.readAvailable(), atStart ? QByteArray() : QByteArray::fromHex("01"));
    }
}

// Every limit is checked before anything is sent: the OnClick result, HEX data or ASCII text, and
// a packet's whole frame. Such rows are BadDefinition, with the reason and 未发送 in the command
// output. A throwing OnClick is ScriptFailed and is reported by one inform instead.
void TestConsoles::commandThatCannotRun_data()
{
    QTest::addColumn<QString>("onClick");
    QTest::addColumn<QString>("says"); // in the window's output; empty: a message instead
    QTest::addColumn<int>("outcome");
    const int bad = int(CommandRunner::Outcome::BadDefinition);
    QTest::newRow("throws") << "throw 'no such command'" << "" << int(CommandRunner::Outcome::ScriptFailed);
    QTest::newRow("not JSON") << "'AT+CSQ'" << "不是 JSON 对象" << bad;
    QTest::newRow("JSON but no object") << "'[1,2]'" << "不是 JSON 对象" << bad;
    // Past the limits: the result's length, the data, a packet's frame.
    QTest::newRow("result too long") << "'x'.repeat(256 * 1024 + 1)" << "OnClick 的结果过长（262145，最多 262144）" << bad;
    QTest::newRow("HEX data too long") << "JSON.stringify({TYPE: 'HEX', DATA: '00'.repeat(65536)})"
                                       << "命令数据过长（65536，最多 65535）" << bad;
    QTest::newRow("text too long") << "JSON.stringify({TYPE: 'ASCII', CMD: 'A'.repeat(65536)})"
                                   << "命令数据过长（65536，最多 65535）" << bad;
    // 65535 data bytes fit the limit; with header, length, code and
    // checksum the frame does not fit its length field.
    QTest::newRow("packet frame too long") << "JSON.stringify({TYPE: 'PACKET', CMD: 'E081', DATA: '00'.repeat(65535)})"
                                           << "命令帧过长（65543，最多 65539）" << bad;
}

void TestConsoles::commandThatCannotRun()
{
    QFETCH(QString, onClick);
    QFETCH(QString, says);
    QFETCH(int, outcome);
    Line line;
    QSignalSpy inform(&line.session.reporter(), &Reporter::inform);
    QSignalSpy output(&line.session.reporter(), &Reporter::commandOutput);
    QCOMPARE(int(line.session.commands().run("broken", onClick, "'never'")), outcome);
    // One inform for the ScriptFailed row, none for the others.
    QCOMPARE(inform.count(), says.isEmpty() ? 1 : 0);
    if (!says.isEmpty()) {
        QVERIFY2(texts(output).last().contains(says), qPrintable(texts(output).last().left(200)));
        QVERIFY(texts(output).last().contains(QStringLiteral("未发送")));
    }
    QVERIFY(line.pty.read(1, 200).isEmpty()); // nothing was sent
    // OnReply never runs, so its 'never' text is absent.
    QVERIFY(!texts(output).contains(QStringLiteral("never")));
}

// A core application without widgets gives the event loop that the timers and signal waits use.
QTEST_GUILESS_MAIN(TestConsoles)
#include "tst_consoles.moc"
