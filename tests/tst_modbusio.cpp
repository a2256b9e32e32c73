/*
 * Tests the Modbus RTU master in ModbusIo and its frame helpers, from byte-exact requests and the
 * judging of replies up to whole exchanges over pseudo-terminals. The pure checks build frames
 * with reply() and the CRC helper and compare them against judge, parseBlock and the exception
 * texts. The timed checks open a Session on a PtyPair, a SimBench simulator or a ModbusPeer slave
 * behind a relay, then wait on the readFinished, writeFinished and inputsRead signals. PeerRun
 * wraps one peer, session and ModbusIo, so each kPeerCases row runs one read or write to its end.
 */
#include "link/HexCodec.h"
#include "rtu/ModbusFrames.h"
#include "rtu/ModbusIo.h"

#include "ModbusPeer.h"
#include "PtyPair.h"
#include "SimBench.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// Lets IoSnapshot ride in a QVariant, so QSignalSpy can record inputsRead and value<IoSnapshot>()
// can read it back.
Q_DECLARE_METATYPE(IoSnapshot)

namespace {

// A read reply of the I/O block built from register values.
QByteArray reply(const float ain[8], const quint8 di[4], const quint8 dout[4], int slave = 1)
{
    // Lays out the slave, function 0x03 and a byte count of 48: eight floats of two registers
    // each, then four DI and four DO registers, 24 registers in all. With the two CRC bytes the
    // frame is 53 bytes, the size judging expects.
    QByteArray f;
    f += char(slave);
    f += char(0x03);
    f += char(48);
    for (int n = 0; n < 8; ++n) {
        quint32 bits;
        // memcpy takes the float's IEEE bits without aliasing trouble; the high 16 bits go out as
        // the first register and the low 16 as the second.
        std::memcpy(&bits, &ain[n], sizeof bits);
        f += hex::wordToBytes(quint16(bits >> 16));
        f += hex::wordToBytes(quint16(bits & 0xFFFF));
    }
    // Each DI and DO byte takes a whole register of its own.
    for (int i = 0; i < 4; ++i)
        f += hex::wordToBytes(di[i]);
    for (int i = 0; i < 4; ++i)
        f += hex::wordToBytes(dout[i]);
    // The CRC covers everything before it, so the frame passes the CRC check unless a row alters
    // it afterwards.
    return f + hex::modbusCrcBytes(f);
}

// againstRealSlaves expects these same values back from the slaves, except index 5, which a slave
// fills with its read count.
const float kAin[8] = {1.5f, 3.0f, 25.0f, -2.0f, 10.25f, 0.0f, 19.75f, 7.5f};
const quint8 kDi[4] = {0x01, 0x00, 0x02, 0x01};
const quint8 kDo[4] = {0x01, 0x00, 0x02, 0x00};

using namespace modbusframe;
using Faults = ModbusPeer::Faults;

// One exchange against a real slave, its cases run against both slaves.
struct PeerCase
{
    const char *name;
    QStringList slaveOptions;
    // Filled positionally in the table: a first value such as 616 delays the answer, and a second
    // value such as 1200 paces the line.
    Faults faults;
    int slave = 1;           // the address the program asks
    QString baud = "57600";  // the program's port; the relay paces at faults.paceBaud
    // Added to the line time to give the reply window. 100 shortens the wait for rows that expect
    // no good answer, and 400 and 900 set up the late rows.
    int turnaroundMs = 300;
    int output = 0;          // a write of this output (on) instead of a read
    // The expected result. detail holds the exception code or the address of the slave that
    // answered, and 0 otherwise.
    Result::Kind kind = Result::Ok;
    int detail = 0;
};

// Rows fill PeerCase in declaration order, so a short row keeps the defaults: a read of slave 1 at
// 57600 with a 300 ms turnaround, expecting Ok. A read is 61 characters, 610 bits, so 11 ms at
// 57600 (rounded up). The 616 ms delay therefore lands after a window of 411 ms, while a 900 ms
// turnaround gives 911 ms and takes the answer in time.
const PeerCase kPeerCases[] = {
    {"read", {}, {}},
    {"read, slave 5", {"--address", "5"}, {}, 5},
    {"read of slave 1 when only 5 answers", {"--address", "5"}, {}, 1, "57600", 100, 0, Result::NoReply},
    {"set DO2 on", {}, {}, 1, "57600", 300, 2},
    {"illegal function", {"--exception", "1"}, {}, 1, "57600", 300, 0, Result::Exception, 1},
    {"illegal data address", {"--exception", "2"}, {}, 1, "57600", 300, 0, Result::Exception, 2},
    {"illegal data value", {"--exception", "3"}, {}, 1, "57600", 300, 0, Result::Exception, 3},
    {"server device failure", {"--exception", "4"}, {}, 1, "57600", 300, 0, Result::Exception, 4},
    {"acknowledge", {"--exception", "5"}, {}, 1, "57600", 300, 0, Result::Exception, 5},
    {"server busy", {"--exception", "6"}, {}, 1, "57600", 300, 0, Result::Exception, 6},
    {"gateway path unavailable", {"--exception", "10"}, {}, 1, "57600", 300, 0, Result::Exception, 10},
    {"gateway target failed", {"--exception", "11"}, {}, 1, "57600", 300, 0, Result::Exception, 11},
    {"write refused", {"--refuse-writes"}, {}, 1, "57600", 300, 3, Result::Exception, 4},
    {"one trailing zero", {}, {0, 0, -1, QByteArray(1, '\0')}},
    {"answered twice", {}, {0, 0, -1, {}, true}},
    {"a bit flipped", {}, {0, 0, 20}, 1, "57600", 100, 0, Result::CrcFailed},
    {"answer rewritten as slave 5's", {}, {0, 0, -1, {}, false, 5}, 1, "57600", 100, 0, Result::WrongSlave, 5},
    {"exception rewritten as slave 5's", {"--exception", "2"}, {0, 0, -1, {}, false, 5}, 1, "57600", 100, 0,
     Result::WrongSlave, 5},
    {"line paced at 1200 baud", {}, {0, 1200}, 1, "1200"},
    {"write at 1200 baud", {}, {0, 1200}, 1, "1200", 300, 1},
    {"line paced at 2400 baud", {}, {0, 2400}, 1, "2400"},
    {"line paced at 9600 baud", {}, {0, 9600}, 1, "9600"},
    {"line paced at 115200 baud", {}, {0, 115200}, 1, "115200"},
    // Half a window (411 ms: the line time and a turnaround of 400) after
    // the window: late, and named so by the watch that follows it.
    {"answer after its window", {}, {616}, 1, "57600", 400, 0, Result::Late},
    {"a turnaround that waits for it", {}, {616}, 1, "57600", 900},
};

} // namespace

// Each private slot is a test function. A slot ending in _data fills the row table, and the slot
// of the same name runs once per row.
class TestModbusIo : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void judging_data();
    void judging();
    void exceptionNames_data();
    void exceptionNames();
    void replyWindowFollowsTheLine_data();
    void replyWindowFollowsTheLine();
    void readWindowAgainstSimulator();
    void readLogsAndSkipsWhileBusy();
    void cancelEndsTheExchange_data();
    void cancelEndsTheExchange();
    void againstRealSlaves_data();
    void againstRealSlaves();
    void lateReplyIsNeverTheNextAnswer_data();
    void lateReplyIsNeverTheNextAnswer();
    // Reuses the late test's rows, so the doubled answer also runs once per slave kind.
    void answerSentTwiceIsNeverTheNextAnswer_data() { lateReplyIsNeverTheNextAnswer_data(); }
    void answerSentTwiceIsNeverTheNextAnswer();
    void badLines_data();
    void badLines();
};

// Expected bytes are full frames with their CRC. 01 03 0000 0018 asks slave 1 for 24 registers
// from address 0. 01 10 0014 0001 02 0001 writes value 1 to the one register at 0x14 for DO1, and
// DO3 moves to 0x16.
void TestModbusIo::requests_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("read, slave 1") << readRequest(1) << QByteArray::fromHex("010300000018 45C0");
    // 300 does not fit in a byte; 300 & 0xFF is 44, so the frame equals slave 44's.
    QTest::newRow("read, slave 300 keeps low 8 bits") << readRequest(300)
                                                      << readRequest(44);
    QTest::newRow("DO1 on") << writeRequest(1, 1, true) << QByteArray::fromHex("0110001400010200016484");
    QTest::newRow("DO1 off") << writeRequest(1, 1, false) << QByteArray::fromHex("011000140001020000A544");
    QTest::newRow("DO3 on") << writeRequest(1, 3, true) << QByteArray::fromHex("0110001600010200016566");
}

void TestModbusIo::requests()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    // Comparing spaced hex gives a readable difference when the check fails.
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestModbusIo::judging_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("detail");
    QTest::addColumn<int>("frameSize");
    // Appends a fresh CRC, so a row tests one altered field and not the checksum.
    auto crc = [](const QByteArray &body) { return body + hex::modbusCrcBytes(body); };
    const QByteArray good = reply(kAin, kDi, kDo);
    // The first 51 bytes are the block without its CRC. Each copy below changes one header byte
    // (slave 2, function 0x10, or a count of 46 instead of 48) and is given a new CRC.
    QByteArray otherSlave = good.left(51);
    otherSlave[0] = 2;
    QByteArray otherFunction = good.left(51);
    otherFunction[1] = 0x10;
    QByteArray otherCount = good.left(51);
    otherCount[2] = 0x2E;
    // The echo repeats the register 0x14 and the count 1 of writeRequest(1, 1, true). The
    // exception uses function 0x83, which is the read's 0x03 with the top bit set, plus code 2.
    const QByteArray echo = crc(QByteArray::fromHex("011000140001"));
    const QByteArray exception = crc(QByteArray::fromHex("018302"));
    // frameSize is the length judge took as the frame. It stays 53 even with zeros or a second
    // copy behind the block, so trailing bytes never change the verdict.
    QTest::newRow("block") << good << false << int(Result::Ok) << 0 << 53;
    QTest::newRow("block, one trailing 00") << good + '\0' << false << int(Result::Ok) << 0 << 53;
    QTest::newRow("block, then 28 zero bytes") << good + QByteArray(28, '\0') << false << int(Result::Ok) << 0 << 53;
    QTest::newRow("block twice") << good + good << false << int(Result::Ok) << 0 << 53;
    QTest::newRow("nothing") << QByteArray() << false << int(Result::NoReply) << 0 << 0;
    QTest::newRow("exception") << exception << false << int(Result::Exception) << 2 << 5;
    QTest::newRow("exception, one trailing 00") << exception + '\0' << false << int(Result::Exception) << 2 << 5;
    QTest::newRow("exception of another slave") << crc(QByteArray::fromHex("058302")) << false
                                                << int(Result::WrongSlave) << 5 << 5;
    QTest::newRow("exception of another function") << crc(QByteArray::fromHex("019002")) << false
                                                   << int(Result::Mismatch) << 0 << 5;
    QTest::newRow("bad CRC") << good.left(52) + '\x00' << false << int(Result::CrcFailed) << 0 << 53;
    QTest::newRow("another slave") << crc(otherSlave) << false << int(Result::WrongSlave) << 2 << 53;
    QTest::newRow("another function") << crc(otherFunction) << false << int(Result::Mismatch) << 0 << 53;
    QTest::newRow("another byte count") << crc(otherCount) << false << int(Result::Mismatch) << 0 << 53;
    // 20 bytes plus the CRC make 22, short of 53, and detail carries that length; three bytes are
    // too short even before any CRC check.
    QTest::newRow("short, good CRC") << crc(good.left(20)) << false << int(Result::TooShort) << 22 << 22;
    QTest::newRow("three bytes") << good.left(3) << false << int(Result::TooShort) << 3 << 3;
    // 51 header-and-data bytes, four zeros and a CRC make 57. This is a well-formed frame too long
    // for the request, reported as Mismatch with its length.
    QTest::newRow("longer frame, good CRC") << crc(good.left(51) + QByteArray(4, '\0')) << false
                                            << int(Result::Mismatch) << 57 << 57;
    QTest::newRow("echo") << echo << true << int(Result::Ok) << 0 << 8;
    QTest::newRow("echo, one trailing 00") << echo + '\0' << true << int(Result::Ok) << 0 << 8;
    QTest::newRow("echo of another output") << crc(QByteArray::fromHex("011000150001")) << true
                                            << int(Result::Mismatch) << 0 << 8;
    QTest::newRow("write exception") << crc(QByteArray::fromHex("019004")) << true << int(Result::Exception) << 4 << 5;
    // 0x83 answers a read, so it does not match a write's function 0x10 and counts as a Mismatch,
    // not an Exception.
    QTest::newRow("read's exception to a write") << exception << true << int(Result::Mismatch) << 0 << 5;
    QTest::newRow("echo from another slave") << crc(QByteArray::fromHex("021000140001")) << true
                                             << int(Result::WrongSlave) << 2 << 8;
    QTest::newRow("the block, to a write") << good << true << int(Result::Mismatch) << 0 << 53;
}

void TestModbusIo::judging()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, write);
    QFETCH(int, kind);
    QFETCH(int, detail);
    QFETCH(int, frameSize);
    // Every row is judged against slave 1's request: a DO1 write or the block read.
    const Judged j = judge(reply, write ? writeRequest(1, 1, true) : readRequest(1));
    QCOMPARE(int(j.result.kind), kind);
    QCOMPARE(j.result.detail, detail);
    QCOMPARE(j.frameSize, frameSize);
    // Only its own answer ends an exchange early and is taken.
    QCOMPARE(isAnswer(j), kind == Result::Ok || kind == Result::Exception);
    // For a good block the parsed values must match the constants reply() packed; for example,
    // analogue[2] is rebuilt from the two registers holding 25.0f's bits.
    if (kind == Result::Ok && !write) {
        const IoSnapshot s = parseBlock(reply);
        QCOMPARE(s.analogue[2], 25.0f);
        QCOMPARE(s.analogue[3], -2.0f);
        QCOMPARE(s.digitalIn[0], quint8(0x01));
        QCOMPARE(s.digitalIn[2], quint8(0x02));
        QCOMPARE(s.digitalOut[2], quint8(0x02));
    }
}

void TestModbusIo::exceptionNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    // Codes print as two upper-case hex digits, so 10 reads 0A and 0x42 reads 42. A code without a
    // name keeps only that number.
    QTest::newRow("01") << 1 << "非法功能（异常码01）" << "illegal function (exception code 01)";
    QTest::newRow("02") << 2 << "非法数据地址（异常码02）" << "illegal data address (exception code 02)";
    QTest::newRow("03") << 3 << "非法数据值（异常码03）" << "illegal data value (exception code 03)";
    QTest::newRow("04") << 4 << "从站设备故障（异常码04）" << "server device failure (exception code 04)";
    QTest::newRow("05") << 5 << "已确认，正在处理（异常码05）" << "acknowledge (exception code 05)";
    QTest::newRow("06") << 6 << "从站设备忙（异常码06）" << "server device busy (exception code 06)";
    QTest::newRow("0A") << 10 << "网关路径不可用（异常码0A）" << "gateway path unavailable (exception code 0A)";
    QTest::newRow("0B") << 11 << "网关目标设备无响应（异常码0B）"
                        << "gateway target device failed to respond (exception code 0B)";
    QTest::newRow("unnamed 42") << 0x42 << "异常码42" << "exception code 42";
}

void TestModbusIo::exceptionNames()
{
    QFETCH(int, code);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QCOMPARE(exceptionName(code), chinese);
    // The read failure line is a fixed prefix followed by the exception's name; the 300 passed
    // along does not appear in the text.
    QCOMPARE(readFailureText({Result::Exception, code}, 300), QStringLiteral("RTU读取失败，异常应答：") + chinese);
    // The window's English, from the translation the program ships.
    QTranslator translator;
    // The translation file comes from DTU_TRANSLATION_EN, and the test fails if it cannot be
    // loaded.
    QVERIFY(translator.load(QStringLiteral(DTU_TRANSLATION_EN)));
    // exceptionName and writeResultText take a translate function, so the same calls give English
    // when handed the ModbusTexts context of the translator.
    auto english_ = [&translator](const char *source) { return translator.translate("ModbusTexts", source); };
    QCOMPARE(exceptionName(code, english_), english);
    QVERIFY(writeResultText(3, {Result::Exception, code}, 300, english_).startsWith("DO3 write failed"));
}

void TestModbusIo::replyWindowFollowsTheLine_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("windowMs");
    // The request and the whole reply on the line, then the turnaround:
    // a read is 8 + 53 characters, a write 11 + 8.
    QTest::newRow("1200 8N1 read") << "1200" << "8N1" << false << 509 + 300;
    QTest::newRow("1200 8E1 read") << "1200" << "8E1" << false << 560 + 300;
    QTest::newRow("1200 8N1 write") << "1200" << "8N1" << true << 159 + 300;
    QTest::newRow("9600 8N1 read") << "9600" << "8N1" << false << 64 + 300;
    QTest::newRow("115200 8N1 read") << "115200" << "8N1" << false << 6 + 300;
}

void TestModbusIo::replyWindowFollowsTheLine()
{
    QFETCH(QString, baud);
    QFETCH(QString, format);
    QFETCH(bool, write);
    QFETCH(int, windowMs);
    // The pty only supplies a real port whose baud and framing feed the window; no exchange is
    // started.
    PtyPair pty;
    Session session;
    QVERIFY(session.channel().openSerial(pty.slavePath(), baud, format));
    ModbusIo io(session.protocol(), session.reporter(), session.state());
    QCOMPARE(io.replyWindowMs(write ? writeRequest(1, 1, true) : readRequest(1)), windowMs);
    // Raising the turnaround from its 300 ms default to 900 adds exactly the 600 ms difference, so
    // the line time and the turnaround add independently.
    io.setTurnaroundMs(900);
    QCOMPARE(io.replyWindowMs(write ? writeRequest(1, 1, true) : readRequest(1)), windowMs + 600);
}

void TestModbusIo::readWindowAgainstSimulator()
{
    SimBench b;
    // With the pump on, the read must pause it for its window and restart it when done.
    b.session.pump().setEnabled(true);
    ModbusIo io(b.session.protocol(), b.session.reporter(), b.session.state());
    QSignalSpy read(&io, &ModbusIo::inputsRead);
    QSignalSpy done(&io, &ModbusIo::readFinished);
    QVERIFY(io.startRead());
    QVERIFY(!b.session.pump().isRunning()); // held for the window
    QVERIFY(!io.startRead());               // one read at a time
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(b.session.pump().isRunning());
    QCOMPARE(read.count(), 1);
    const IoSnapshot s = read.first().at(0).value<IoSnapshot>();
    // AI7 = 21.5 is the simulator's value, not one of reply()'s constants, and it is logged with
    // three decimals.
    QCOMPARE(s.analogue[7], 21.5f);
    QVERIFY(b.log.filter(QRegularExpression("^AI7=21\\.500$")).size() == 1);
    // The log shows the request bytes after 发送 and the reply's first three bytes after 接收, each
    // exactly once.
    QVERIFY(b.log.filter(QRegularExpression(" 发送：01030000001845C0$")).size() == 1);
    QVERIFY(b.log.filter(QRegularExpression(" 接收：010330")).size() == 1);

    // DO2 writes register 0x15, and the simulator's output register 1 then holds 1.
    io.switchOutput(2, true);
    QTRY_COMPARE(b.device.outputRegister(1), quint16(1));
    QCOMPARE(b.log.filter(QStringLiteral(" 发送：0110001500010200016555")).size(), 1);
}

void TestModbusIo::readLogsAndSkipsWhileBusy()
{
    SimBench b;
    ModbusIo io(b.session.protocol(), b.session.reporter(), b.session.state());
    // Another operation waiting for its reply: an automatic read passes
    // over it in silence, a read asked for is refused with the busy notice.
    OperationRunner &operations = b.session.operations();
    // The runner is left mid-operation with its yield open until endYield and end close it, and
    // both reads below must be refused while that lasts.
    QVERIFY(operations.begin());
    operations.beginYield();
    QVERIFY(!io.startRead(OperationRunner::Kind::Background));
    QVERIFY(!b.log.contains(Reporter::busyText()));
    QVERIFY(!io.startRead());
    QVERIFY(b.log.contains(Reporter::busyText()));
    operations.endYield();
    operations.end();
    // A silent line: the request and the failure, nothing shown. Automatic
    // reads say it once until the slave answers again.
    b.device.faults.silent = true;
    QSignalSpy read(&io, &ModbusIo::inputsRead);
    QSignalSpy done(&io, &ModbusIo::readFinished);
    b.log.clear();
    // This read is asked for by the user, so its failure is logged.
    QVERIFY(io.startRead());
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(read.count(), 0);
    // Exactly two lines: first the request line, whatever it says, then the no-reply failure. No
    // snapshot is shown.
    QCOMPARE(b.log, QStringList({b.log.value(0), QStringLiteral("RTU读取失败，设备无响应！")}));
    // Three automatic reads to the silent slave add only one more failure line, so the count is 2
    // once done reaches 4.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(io.startRead(OperationRunner::Kind::Background));
        QTRY_COMPARE(done.count(), 2 + i);
    }
    QCOMPARE(b.log.filter(QStringLiteral("设备无响应")).size(), 2);
    b.device.faults.silent = false;
    // An answered read resets the once-only rule, so the next silent automatic read logs again;
    // done reaches 6 and the failure lines reach 3.
    QVERIFY(io.startRead(OperationRunner::Kind::Background));
    QTRY_COMPARE(read.count(), 1);
    b.device.faults.silent = true;
    QVERIFY(io.startRead(OperationRunner::Kind::Background));
    QTRY_COMPARE(done.count(), 6);
    QCOMPARE(b.log.filter(QStringLiteral("设备无响应")).size(), 3);
}

void TestModbusIo::cancelEndsTheExchange_data()
{
    QTest::addColumn<bool>("beforeTheRequest"); // or while its answer is awaited
    QTest::addColumn<bool>("write");
    QTest::newRow("read, cancelled while waiting") << false << false;
    QTest::newRow("write, cancelled while waiting") << false << true;
    QTest::newRow("read, cancelled before it went") << true << false;
}

// A cancelled exchange says so: not the line lost, not a silent slave, and
// nothing goes out once the user cancelled.
void TestModbusIo::cancelEndsTheExchange()
{
    QFETCH(bool, beforeTheRequest);
    QFETCH(bool, write);
    SimBench b;
    // A silent slave keeps the exchange waiting, so only the cancel can end it.
    b.device.faults.silent = true;
    ModbusIo io(b.session.protocol(), b.session.reporter(), b.session.state());
    io.setTurnaroundMs(60000); // a window only the cancel can end within the wait
    QSignalSpy read(&io, &ModbusIo::readFinished);
    QSignalSpy written(&io, &ModbusIo::writeFinished);
    QByteArray received;
    connect(&b.device, &SimulatedDevice::received, this, [&](const QByteArray &bytes) { received += bytes; });
    // The cancel comes from the window's button once the operation runs.
    bool cancelAtStart = beforeTheRequest;
    // std::exchange clears the flag on first use, so only the first busy edge cancels, before the
    // request is written.
    connect(&b.session.operations(), &OperationRunner::busyChanged, this, [&](bool busy) {
        if (busy && std::exchange(cancelAtStart, false))
            b.session.cancelOperation();
    });
    QVERIFY(write ? io.startWrite(1, true) : io.startRead());
    if (!beforeTheRequest)
        QTimer::singleShot(50, &b.session, &Session::cancelOperation);
    QSignalSpy &done = write ? written : read;
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(0).value<Result>().kind, Result::Cancelled);
    // The device received bytes exactly when the cancel came after the start.
    QCOMPARE(received.isEmpty(), beforeTheRequest);
    const QString said = write ? QStringLiteral("DO1设置已取消") : QStringLiteral("RTU读取已取消");
    // A read cancelled before sending is not checked for its notice. The other cases must log it,
    // and on failure the whole log is printed.
    if (write || !beforeTheRequest)
        QVERIFY2(b.log.contains(said), qPrintable(b.log.join('\n')));
    QVERIFY(b.log.filter(QStringLiteral("设备无响应")).isEmpty());
    QVERIFY(b.log.filter(QStringLiteral("数据通道已断开")).isEmpty());
    // The cancel ended with its exchange: the next one goes out in full.
    QVERIFY(!b.session.state().cancelRequested);
    b.device.faults.silent = false;
    QVERIFY(io.startRead());
    // For reads the spy already holds the cancelled result, so the fresh read is its second entry.
    QTRY_COMPARE(read.count(), 1 + int(!write));
    QCOMPARE(read.last().at(0).value<Result>().kind, Result::Ok);
}

namespace {

// The program's session and I/O master against one slave behind the relay.
struct PeerRun
{
    ModbusPeer peer;
    Session session;
    // Created in start once the peer and the port are up; it stays null if start fails.
    std::unique_ptr<ModbusIo> io;
    // Every reporter line and every shown snapshot of the run, in order.
    QStringList log;
    QList<IoSnapshot> shown;

    bool start(ModbusPeer::Slave slave, const PeerCase &c)
    {
        peer.faults = c.faults;
        if (!peer.start(slave, c.slaveOptions))
            return false;
        session.pump().setEnabled(false);
        if (!session.channel().openSerial(peer.port(), c.baud, "8N1"))
            return false;
        // The address the program asks for. A row may set it apart from the slave's own --address
        // to expect no reply.
        session.state().slaveAddress = c.slave;
        io = std::make_unique<ModbusIo>(session.protocol(), session.reporter(), session.state());
        io->setTurnaroundMs(c.turnaroundMs);
        QObject::connect(&session.reporter(), &Reporter::logLine, [this](const QString &l) { log << l; });
        QObject::connect(io.get(), &ModbusIo::inputsRead, [this](const IoSnapshot &s) { shown << s; });
        return true;
    }
    // One exchange to its end (the late watch included).
    Result exchange(const std::function<bool()> &start)
    {
        // The spies are made before start, so a result emitted at once is still counted.
        QSignalSpy read(io.get(), &ModbusIo::readFinished);
        QSignalSpy written(io.get(), &ModbusIo::writeFinished);
        // detail -1 and -2 are the test's own markers for a refused start and for no end within 15
        // s; both report as LineLost.
        if (!start())
            return {Result::LineLost, -1};
        if (!QTest::qWaitFor([&] { return read.count() + written.count() > 0; }, 15000))
            return {Result::LineLost, -2};
        // Whichever finished signal fired carries the Result.
        return (read.count() ? read : written).first().at(0).value<Result>();
    }
    Result read() { return exchange([this] { return io->startRead(); }); }
    Result write(int output, bool on) { return exchange([=] { return io->startWrite(output, on); }); }
};

} // namespace

void TestModbusIo::againstRealSlaves_data()
{
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("index");
    // The row table holds the row index rather than the PeerCase, and every table row runs once
    // per slave kind.
    for (const ModbusPeer::Slave slave : {ModbusPeer::Slave::Libmodbus, ModbusPeer::Slave::Pymodbus})
        for (int i = 0; i < int(std::size(kPeerCases)); ++i)
            QTest::addRow("%s: %s", qPrintable(ModbusPeer::name(slave)), kPeerCases[i].name) << int(slave) << i;
}

void TestModbusIo::againstRealSlaves()
{
    QFETCH(int, slave);
    QFETCH(int, index);
    const PeerCase &c = kPeerCases[index];
    PeerRun r;
    QVERIFY2(r.start(ModbusPeer::Slave(slave), c), "the slave did not start");
    // A nonzero output makes the row a write that turns that output on.
    if (c.output) {
        const Result result = r.write(c.output, true);
        QCOMPARE(int(result.kind), int(c.kind));
        QCOMPARE(result.detail, c.detail);
        if (c.kind != Result::Ok) {
            // A failed write ends the row, with its DO failure line as the last log entry.
            QVERIFY(r.log.last().startsWith(QStringLiteral("DO%1设置失败，").arg(c.output)));
            return;
        }
        // The slave kept it: the next read shows it.
        QCOMPARE(int(r.read().kind), int(Result::Ok));
        // digitalOut is zero-based while outputs count from 1.
        QCOMPARE(r.shown.last().digitalOut[c.output - 1], quint8(0x01));
        return;
    }
    const Result result = r.read();
    QCOMPARE(int(result.kind), int(c.kind));
    // A late result's detail is a time, so it is checked against the delay below rather than
    // against a fixed value.
    if (c.kind != Result::Late)
        QCOMPARE(result.detail, c.detail);
    // A read never writes, whatever came back.
    QCOMPARE(r.peer.writesSent(), 0);
    if (c.kind != Result::Ok) {
        QVERIFY(r.shown.isEmpty());
        QVERIFY2(r.log.last().startsWith(QStringLiteral("RTU读取失败，")), qPrintable(r.log.last()));
        // The failure line names the exception with the same text exceptionName gives.
        if (c.kind == Result::Exception)
            QVERIFY(r.log.last().contains(exceptionName(c.detail)));
        if (c.kind == Result::Late) {
            QVERIFY(r.log.filter(QStringLiteral(" 迟到（请求后")).size() == 1);
            // detail is at least the injected delay, 616 ms in the late row.
            QVERIFY(result.detail >= c.faults.delayMs);
        }
        return;
    }
    // Exactly one snapshot for the one good read.
    QCOMPARE(r.shown.size(), 1);
    const IoSnapshot s = r.shown.first();
    for (int n = 0; n < 8; ++n)
        QCOMPARE(s.analogue[n], n == 5 ? 1.0f : kAin[n]); // AIN5 counts the slave's reads
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(s.digitalIn[i], kDi[i]);
        QCOMPARE(s.digitalOut[i], kDo[i]);
    }
    QVERIFY(r.log.contains(QStringLiteral("AI2=25.000")));
    // Zero bytes after the answer, or a second copy of it, produce one extra-bytes line and still
    // only one snapshot.
    if (!c.faults.trailing.isEmpty() || c.faults.twice)
        QCOMPARE(r.log.filter(QStringLiteral("RTU应答之后多出")).size(), 1);
}

// A slave slower than the window: each answer is logged as late where it
// comes, and a read never shows the answer to an earlier request.
void TestModbusIo::lateReplyIsNeverTheNextAnswer_data()
{
    QTest::addColumn<int>("slave");
    QTest::newRow("libmodbus") << int(ModbusPeer::Slave::Libmodbus);
    QTest::newRow("pymodbus") << int(ModbusPeer::Slave::Pymodbus);
}

void TestModbusIo::lateReplyIsNeverTheNextAnswer()
{
    QFETCH(int, slave);
    // Only name is given; the other fields keep their defaults until set below.
    PeerCase c{"late"};
    // Half a window (411 ms) after the window: late, sooner than two.
    c.faults.delayMs = 616;
    c.turnaroundMs = 400;
    PeerRun r;
    QVERIFY2(r.start(ModbusPeer::Slave(slave), c), "the slave did not start");
    for (int i = 0; i < 3; ++i) {
        const Result result = r.read();
        QVERIFY2(result.kind == Result::Late, qPrintable(r.log.join('\n')));
    }
    // No late answer is ever shown as data.
    QVERIFY(r.shown.isEmpty());
    // The slave answers in time again: the read shows its own answer, the
    // one to the last request the slave was sent.
    r.peer.faults.delayMs = 0;
    QCOMPARE(int(r.read().kind), int(Result::Ok));
    QCOMPARE(r.shown.size(), 1);
    // AIN5 counts the reads the slave served. It equals the number of requests the slave saw only
    // if the shown block answers the last one; a stale reply would carry a smaller count.
    QCOMPARE(r.shown.first().analogue[5], float(r.peer.requests().size()));
}

// A slave that sends each answer again a little later: the copy is taken
// off the line before the next request, so each read shows its own answer.
void TestModbusIo::answerSentTwiceIsNeverTheNextAnswer()
{
    QFETCH(int, slave);
    PeerCase c{"twice"};
    // The first copy of each answer ends the read early, so the second copy, sent 60 ms later,
    // arrives after the exchange and has to be dropped as late before the next request.
    c.faults.twice = true;
    c.faults.twiceAfterMs = 60;
    c.turnaroundMs = 200;
    PeerRun r;
    QVERIFY2(r.start(ModbusPeer::Slave(slave), c), "the slave did not start");
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(int(r.read().kind), int(Result::Ok));
        // AIN5 equals i only if read i shows the answer to its own request and not the copy left
        // from the previous one.
        QCOMPARE(r.shown.last().analogue[5], float(i));
    }
    // One late line for each copy cleared before a following read: three for four reads.
    QCOMPARE(r.log.filter(QStringLiteral(" 迟到：")).size(), 3);
}

// Lines that no slave makes: every read ends with a failure, shows nothing
// and writes nothing.
void TestModbusIo::badLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("talks all the time") << "chatter";
    QTest::newRow("answers with random bytes") << "random";
    QTest::newRow("answers with half a block") << "half";
}

void TestModbusIo::badLines()
{
    QFETCH(QString, line);
    PtyPair pty;
    Session session;
    session.pump().setEnabled(false);
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    ModbusIo io(session.protocol(), session.reporter(), session.state());
    // A short turnaround keeps each failing read brief.
    io.setTurnaroundMs(100);
    QSignalSpy shown(&io, &ModbusIo::inputsRead);
    QSignalSpy done(&io, &ModbusIo::readFinished);
    // A fixed seed gives the same random bytes on every run.
    QRandomGenerator rng(7);
    QByteArray sent, everythingSent;
    QTimer device;
    // Polled every 2 ms, it takes what the program wrote; in chatter mode it sends one random byte
    // each tick whatever arrived.
    QObject::connect(&device, &QTimer::timeout, [&] {
        const QByteArray in = pty.readAvailable();
        sent += in;
        everythingSent += in;
        if (line == "chatter") {
            pty.write(QByteArray(1, char(rng.bounded(256))));
        } else if (sent.size() >= 8) {
            sent.remove(0, 8);
            QByteArray answer(53, '\0');
            for (char &b : answer)
                b = char(rng.bounded(256));
            pty.write(line == "half" ? reply(kAin, kDi, kDo).left(26) : answer);
        }
    });
    device.start(2);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(io.startRead());
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), i + 1, 10000);
        // No line made here may pass as a good answer.
        QVERIFY(done.last().at(0).value<Result>().kind != Result::Ok);
    }
    QCOMPARE(shown.count(), 0);
    // Three read requests went out, and nothing else.
    QCOMPARE(everythingSent, readRequest(1).repeated(3));
}
// Builds a main that runs every slot of TestModbusIo, each _data row in turn.
QTEST_MAIN(TestModbusIo)
#include "tst_modbusio.moc"
