#include "link/HexCodec.h"
#include "rtu/ModbusIo.h"

#include "PtyPair.h"
#include "SimBench.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

Q_DECLARE_METATYPE(IoSnapshot)

namespace {

// A read reply of the I/O block built from register values.
QByteArray reply(const float ain[8], const quint8 di[4], const quint8 dout[4], int slave = 1)
{
    QByteArray f;
    f += char(slave);
    f += char(0x03);
    f += char(48);
    for (int n = 0; n < 8; ++n) {
        quint32 bits;
        std::memcpy(&bits, &ain[n], sizeof bits);
        f += hex::wordToBytes(quint16(bits >> 16));
        f += hex::wordToBytes(quint16(bits & 0xFFFF));
    }
    for (int i = 0; i < 4; ++i)
        f += hex::wordToBytes(di[i]);
    for (int i = 0; i < 4; ++i)
        f += hex::wordToBytes(dout[i]);
    return f + hex::modbusCrcBytes(f);
}

const float kAin[8] = {1.5f, 3.0f, 25.0f, -2.0f, 10.25f, 0.0f, 19.75f, 7.5f};
const quint8 kDi[4] = {0x01, 0x00, 0x02, 0x01};
const quint8 kDo[4] = {0x01, 0x00, 0x02, 0x00};

// Two pseudo-terminals joined by socat, so two programs can each open one.
struct LinkedPorts
{
    QTemporaryDir dir;
    QProcess socat;
    QString a() const { return dir.filePath("a"); }
    QString b() const { return dir.filePath("b"); }
    bool start()
    {
        socat.start("socat", {"pty,raw,echo=0,link=" + a(), "pty,raw,echo=0,link=" + b()});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 && !(QFile::exists(a()) && QFile::exists(b())))
            QTest::qWait(20);
        return QFile::exists(a()) && QFile::exists(b());
    }
    ~LinkedPorts()
    {
        socat.terminate();
        socat.waitForFinished(2000);
    }
};

} // namespace

class TestModbusIo : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void parse_data();
    void parse();
    void replyChecks_data();
    void replyChecks();
    void readWindowAgainstSimulator();
    void readLogsAndSkipsWhileBusy();
    void replyTooShortIsNotParsed();
    void realSlave();
};

void TestModbusIo::requests_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("read, slave 1") << ModbusIo::readRequest(1) << QByteArray::fromHex("010300000018 45C0");
    QTest::newRow("read, slave 300 keeps low 8 bits") << ModbusIo::readRequest(300)
                                                      << ModbusIo::readRequest(44);
    QTest::newRow("DO1 on") << ModbusIo::writeRequest(1, 1, true) << QByteArray::fromHex("0110001400010200016484");
    QTest::newRow("DO1 off") << ModbusIo::writeRequest(1, 1, false) << QByteArray::fromHex("011000140001020000A544");
    QTest::newRow("DO3 on") << ModbusIo::writeRequest(1, 3, true) << QByteArray::fromHex("0110001600010200016566");
}

void TestModbusIo::requests()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestModbusIo::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    const QByteArray good = reply(kAin, kDi, kDo);
    QByteArray corrupted = good;
    corrupted[10] = char(corrupted[10] ^ 1);
    QByteArray shortValid = good.left(11);
    shortValid = shortValid.left(9) + hex::modbusCrcBytes(shortValid.left(9));
    const QByteArray exception = QByteArray::fromHex("018302") + hex::modbusCrcBytes(QByteArray::fromHex("018302"));
    QTest::newRow("valid") << good << int(ModbusIo::Parse::Ok);
    QTest::newRow("CRC mismatch") << corrupted << int(ModbusIo::Parse::CrcFailed);
    QTest::newRow("exception reply") << exception << int(ModbusIo::Parse::Ignored);
    QTest::newRow("ten bytes") << good.left(10) << int(ModbusIo::Parse::Ignored);
    QTest::newRow("short with a good CRC") << shortValid << int(ModbusIo::Parse::TooShort);
    QTest::newRow("trailing junk") << good + '\x55' << int(ModbusIo::Parse::CrcFailed);
}

void TestModbusIo::replyChecks_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("detail");
    auto crc = [](const QByteArray &body) { return body + hex::modbusCrcBytes(body); };
    const QByteArray good = reply(kAin, kDi, kDo);
    QByteArray otherSlave = good.left(51);
    otherSlave[0] = 2;
    QByteArray otherFunction = good.left(51);
    otherFunction[1] = 0x10;
    QByteArray otherCount = good.left(51);
    otherCount[2] = 0x2E;
    const QByteArray echo = crc(QByteArray::fromHex("011000140001"));
    QTest::newRow("block") << good << false << int(ModbusIo::Result::Ok) << 0;
    QTest::newRow("nothing") << QByteArray() << false << int(ModbusIo::Result::NoReply) << 0;
    QTest::newRow("exception") << crc(QByteArray::fromHex("018302")) << false << int(ModbusIo::Result::Exception) << 2;
    QTest::newRow("bad CRC") << good.left(52) + '\x00' << false << int(ModbusIo::Result::CrcFailed) << 0;
    QTest::newRow("another slave") << crc(otherSlave) << false << int(ModbusIo::Result::WrongSlave) << 2;
    QTest::newRow("another function") << crc(otherFunction) << false << int(ModbusIo::Result::Mismatch) << 0;
    QTest::newRow("another byte count") << crc(otherCount) << false << int(ModbusIo::Result::Mismatch) << 0;
    QTest::newRow("short") << crc(good.left(20)) << false << int(ModbusIo::Result::TooShort) << 22;
    QTest::newRow("echo") << echo << true << int(ModbusIo::Result::Ok) << 0;
    QTest::newRow("echo of another output") << crc(QByteArray::fromHex("011000150001")) << true
                                            << int(ModbusIo::Result::Mismatch) << 0;
    QTest::newRow("write exception") << crc(QByteArray::fromHex("019003")) << true << int(ModbusIo::Result::Exception) << 3;
    QTest::newRow("echo from another slave") << crc(QByteArray::fromHex("021000140001")) << true
                                             << int(ModbusIo::Result::WrongSlave) << 2;
}

void TestModbusIo::replyChecks()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, write);
    QFETCH(int, kind);
    QFETCH(int, detail);
    const ModbusIo::Result r = write ? ModbusIo::checkWriteEcho(reply, ModbusIo::writeRequest(1, 1, true))
                                     : ModbusIo::checkReadReply(reply, 1);
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.detail, detail);
    // A whole reply ends its window at once; others wait for it to close.
    const bool whole = kind == ModbusIo::Result::Ok || kind == ModbusIo::Result::Exception;
    if (kind != ModbusIo::Result::WrongSlave && kind != ModbusIo::Result::Mismatch)
        QCOMPARE(ModbusIo::isWholeReply(reply, write ? ModbusIo::writeRequest(1, 1, true) : ModbusIo::readRequest(1)),
                 whole);
}

void TestModbusIo::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    IoSnapshot s;
    QCOMPARE(int(ModbusIo::parseReply(bytes, &s)), result);
    if (result == int(ModbusIo::Parse::Ok)) {
        QCOMPARE(s.analogue[2], 25.0f);
        QCOMPARE(s.analogue[3], -2.0f);
        QCOMPARE(s.digitalIn[0], quint8(0x01));
        QCOMPARE(s.digitalIn[2], quint8(0x02));
        QCOMPARE(s.digitalOut[2], quint8(0x02));
    }
}

void TestModbusIo::readWindowAgainstSimulator()
{
    SimBench b;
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
    QCOMPARE(s.analogue[7], 21.5f);
    QVERIFY(b.log.filter(QRegularExpression("^AI7=21\\.500$")).size() == 1);
    QVERIFY(b.log.filter(QRegularExpression(" 发送：01030000001845C0$")).size() == 1);
    QVERIFY(b.log.filter(QRegularExpression(" 接收：010330")).size() == 1);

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
    QVERIFY(operations.begin());
    operations.beginYield();
    QVERIFY(!io.startRead(OperationRunner::Kind::Background));
    QVERIFY(!b.log.contains(Reporter::busyText()));
    QVERIFY(!io.startRead());
    QVERIFY(b.log.contains(Reporter::busyText()));
    operations.endYield();
    operations.end();
    // A silent line: nothing logged but the request, nothing shown.
    b.device.faults.silent = true;
    QSignalSpy read(&io, &ModbusIo::inputsRead);
    QSignalSpy done(&io, &ModbusIo::readFinished);
    b.log.clear();
    QVERIFY(io.startRead());
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(read.count(), 0);
    QCOMPARE(b.log.size(), 1);
}

void TestModbusIo::replyTooShortIsNotParsed()
{
    PtyPair pty;
    Session session;
    session.pump().setEnabled(false);
    QVERIFY(session.channel().openSerial(pty.slavePath(), "57600", "8N1"));
    QSignalSpy log(&session.reporter(), &Reporter::logLine);
    ModbusIo io(session.protocol(), session.reporter(), session.state());
    QSignalSpy read(&io, &ModbusIo::inputsRead);
    QSignalSpy done(&io, &ModbusIo::readFinished);
    QByteArray shortReply = QByteArray::fromHex("010306000100020003");
    shortReply += hex::modbusCrcBytes(shortReply);
    QVERIFY(io.startRead());
    pty.write(shortReply);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(read.count(), 0);
    QVERIFY(log.last().at(0).toString().contains(QStringLiteral("未解析")));
}

void TestModbusIo::realSlave()
{
    LinkedPorts ports;
    QVERIFY2(ports.start(), "socat did not create the linked pseudo-terminals");
    QProcess slave;
    slave.start(QStringLiteral(MODBUS_SLAVE_PATH), {ports.a()});
    QVERIFY(slave.waitForReadyRead(5000));
    QCOMPARE(slave.readLine().trimmed(), QByteArray("ready"));

    Session session;
    session.pump().setEnabled(false);
    QVERIFY(session.channel().openSerial(ports.b(), "57600", "8N1"));
    QStringList log;
    connect(&session.reporter(), &Reporter::logLine, [&log](const QString &l) { log << l; });
    ModbusIo io(session.protocol(), session.reporter(), session.state());
    QSignalSpy read(&io, &ModbusIo::inputsRead);
    QSignalSpy done(&io, &ModbusIo::readFinished);
    QVERIFY(io.startRead());
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(read.count(), 1);
    const IoSnapshot s = read.first().at(0).value<IoSnapshot>();
    for (int n = 0; n < 8; ++n)
        QCOMPARE(s.analogue[n], kAin[n]);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(s.digitalIn[i], kDi[i]);
        QCOMPARE(s.digitalOut[i], kDo[i]);
    }
    // Its reply is byte for byte what our own builder makes of the same
    // registers, CRC included.
    QVERIFY(log.contains(log.filter(" 接收：").value(0)));
    QVERIFY(log.filter(" 接收：").value(0).endsWith(QString::fromLatin1(reply(kAin, kDi, kDo).toHex().toUpper())));
    QVERIFY(log.contains(QStringLiteral("AI2=25.000")));

    // Switching DO2 on is stored by the slave, which echoes the write as
    // our check expects: the next read shows it.
    QSignalSpy written(&io, &ModbusIo::writeFinished);
    io.switchOutput(2, true);
    QTRY_COMPARE(written.count(), 1);
    QCOMPARE(written.first().at(0).value<ModbusIo::Result>().kind, ModbusIo::Result::Ok);
    QVERIFY(io.startRead());
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(read.last().at(0).value<IoSnapshot>().digitalOut[1], quint8(0x01));
    slave.kill();
    slave.waitForFinished();
}

QTEST_GUILESS_MAIN(TestModbusIo)
#include "tst_modbusio.moc"
