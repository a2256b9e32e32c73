#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// dtuctl against dtusim, both run as the user would run them.
namespace {

const QString kExamples = QStringLiteral(DTU_EXAMPLES);

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A simulator process serving a pseudo-terminal (or TCP).
struct Simulator
{
    QProcess process;
    QString address;

    explicit Simulator(const QStringList &extra, bool tcp = false)
    {
        QStringList args{"--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt"};
        args << (tcp ? QStringList{"--tcp", "127.0.0.1:0"} : QStringList{"--pty"}) << extra;
        process.start(QStringLiteral(DTUSIM_PATH), args);
        if (process.waitForReadyRead(5000))
            address = QString::fromUtf8(process.readLine()).trimmed();
        if (tcp)
            address = address.section(QLatin1Char(' '), 1);
    }
    ~Simulator()
    {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
    }
};

Run dtuctl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(DTUCTL_PATH), args);
    Run r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList withDevice(const Simulator &sim, const QStringList &rest)
{
    return QStringList{"--port", sim.address, "--script", kExamples + "/script.js", "--config",
                       kExamples + "/wl260.txt", "--reply-timeout", "1500"}
           + rest;
}

} // namespace

class TestDtuctl : public QObject
{
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void deviceFaults_data();
    void deviceFaults();
    void usageErrors_data();
    void usageErrors();
    void verbosePrintsTraffic();
    void overTcp();
    void provisionsSecondDeviceFromSavedFile();
    void writeRejectsBadEdits_data();
    void writeRejectsBadEdits();
    void sendThenListen();
    void lateReplyStaysWithItsRun();
    void partlyLoadedFileIsRefused();
    void scriptErrorNamesFileAndLine();
    void lockedRowIsNoSuccess();
    void runCommands();
    void rtuReadAndSet();
};

void TestDtuctl::commands_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("status") << QStringList{"status"} << QStringList{"DTU状态=2,待机状态"};
    QTest::newRow("set-status") << QStringList{"set-status", "5"} << QStringList{"[状态设置成功]"};
    QTest::newRow("csq") << QStringList{"csq"} << QStringList{"DTU CSQ=23"};
    QTest::newRow("version") << QStringList{"version"} << QStringList{"DTU版本号=WL260-V2.1.7"};
    QTest::newRow("imei") << QStringList{"imei"} << QStringList{"IMEI=865012045678901"};
    QTest::newRow("reset") << QStringList{"reset"} << QStringList{"[复位设备成功]"};
    QTest::newRow("defaults") << QStringList{"defaults"} << QStringList{"[参数设置成功]"};
    QTest::newRow("mode") << QStringList{"mode", "1"} << QStringList{"[工作模式切换成功]"};
}

void TestDtuctl::commands()
{
    QFETCH(QStringList, command);
    QFETCH(QStringList, lines);
    Simulator sim({});
    QVERIFY(!sim.address.isEmpty());
    const Run r = dtuctl(withDevice(sim, command));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), lines);
}

void TestDtuctl::deviceFaults_data()
{
    QTest::addColumn<QStringList>("simFlags");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("line");
    QTest::newRow("silent status") << QStringList{"--silent"} << QStringList{"status"}
                                   << "DTU状态读取失败，设备无响应！";
    QTest::newRow("silent csq") << QStringList{"--silent"} << QStringList{"csq"} << "信号读取失败";
    QTest::newRow("refused reset") << QStringList{"--refuse"} << QStringList{"reset"} << "[复位设备失败]";
    QTest::newRow("bad checksum") << QStringList{"--bad-checksum"} << QStringList{"set-status", "2"}
                                  << "[状态设置失败，返回帧校验错误！]";
    QTest::newRow("no header") << QStringList{"--no-header"} << QStringList{"defaults"}
                               << "[参数设置失败，非法的返回串！]";
    QTest::newRow("version failure") << QStringList{"--bad-checksum"} << QStringList{"version"}
                                     << "DTU版本号读取失败\nDTU版本号=";
    QTest::newRow("clock failure") << QStringList{"--no-header"} << QStringList{"clock"} << "设备时钟读取失败\n";
}

void TestDtuctl::deviceFaults()
{
    QFETCH(QStringList, simFlags);
    QFETCH(QStringList, command);
    QFETCH(QString, line);
    Simulator sim(simFlags);
    QVERIFY(!sim.address.isEmpty());
    QStringList args = withDevice(sim, command);
    args[args.indexOf("--reply-timeout") + 1] = "300";
    const Run r = dtuctl(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains(line), qPrintable(r.out));
}

void TestDtuctl::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString script = kExamples + "/script.js";
    QTest::newRow("no command") << QStringList{} << 2 << "没有给出命令";
    QTest::newRow("unknown option") << QStringList{"--bogus", "status"} << 2 << "bogus";
    QTest::newRow("unknown command") << QStringList{"--port", "/dev/null", "fly"} << 2 << "fly";
    QTest::newRow("no channel") << QStringList{"--script", script, "status"} << 3 << "--port";
    QTest::newRow("bad number") << QStringList{"--port", "/dev/null", "set-status", "x"} << 2 << "x";
    QTest::newRow("missing script") << QStringList{"--port", "/dev/null", "--script", "/nonexistent/script.js", "status"}
                                    << 2 << "/nonexistent/script.js";
    QTest::newRow("port that cannot open") << QStringList{"--port", "/nonexistent/ttyX", "--script", script, "status"}
                                           << 3 << "/nonexistent/ttyX：No such file";
    QTest::newRow("not a terminal") << QStringList{"--port", "/dev/null", "--script", script, "status"} << 3
                                    << "/dev/null：";
    // Limits instead of overflow, and values the device does not take.
    QTest::newRow("listen too long") << QStringList{"--port", "/dev/null", "listen", "2147484"} << 2 << "1000000";
    QTest::newRow("state 3") << QStringList{"--port", "/dev/null", "set-status", "3"} << 2 << "0、2 或 5";
    QTest::newRow("slave 0") << QStringList{"--port", "/dev/null", "--slave", "0", "rtu", "read"} << 2 << "--slave";
    QTest::newRow("repeat 0") << QStringList{"--port", "/dev/null", "--repeat", "0", "send", "x"} << 2 << "--repeat";
    QTest::newRow("both channels") << QStringList{"--port", "/dev/null", "--tcp", "h", "status"} << 2 << "--tcp";
    QTest::newRow("UTF-8 parameter file")
        << QStringList{"--port", "/dev/null", "--script", script, "--config", QStringLiteral(DTU_SOURCE_DIR "/README.md"), "read"}
        << 2 << "UTF-8";
    QTest::newRow("broken config") << QStringList{"--port", "/dev/null", "--script", script, "--config", script, "status"}
                                   << 2 << "script.js";
}

void TestDtuctl::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run r = dtuctl(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestDtuctl::verbosePrintsTraffic()
{
    Simulator sim({});
    const Run r = dtuctl(withDevice(sim, {"-v", "imei"}));
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("下行：AA 55 00 05 01 E0 25 ")));
    QVERIFY(r.out.contains(QStringLiteral("上行：AA 55 00 13 E0 25 ")));
    QVERIFY(r.out.endsWith(QStringLiteral("IMEI=865012045678901\n")));
}

void TestDtuctl::overTcp()
{
    Simulator sim({}, true);
    QVERIFY(!sim.address.isEmpty());
    const Run r = dtuctl({"--tcp", sim.address, "--script", kExamples + "/script.js", "csq"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("DTU CSQ=23\n"));
    // The work mode is switched over a serial port only.
    const Run mode = dtuctl({"--tcp", sim.address, "--script", kExamples + "/script.js", "mode", "1"});
    QCOMPARE(mode.exitCode, 2);
    QVERIFY(mode.err.contains(QStringLiteral("串口")));
}

namespace {

QStringList rowsWithout(const QString &out, const QString &number)
{
    QStringList rows;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        if (line.contains('\t') && !line.startsWith(number))
            rows << line;
    return rows;
}

} // namespace

void TestDtuctl::provisionsSecondDeviceFromSavedFile()
{
    QTemporaryDir dir;
    const QString saved = dir.filePath("device-a.txt");
    // The saved file names its interface file, which travels beside it.
    QVERIFY(QFile::copy(kExamples + "/wl260-io.txt", dir.filePath("wl260-io.txt")));
    Simulator a({});
    Run r = dtuctl(withDevice(a, {"--access-code", "kerbolitan", "write", "0034=90", QStringLiteral("0030=工业猫"),
                                  "0031=172.16.0.1", "0050=3.25", "0091=WL2607777", "0033=HEX:494E5400"}));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count(QStringLiteral("[参数设置成功]")), 6);
    const Run readA = dtuctl(withDevice(a, {"read", "--save", saved}));
    QCOMPARE(readA.exitCode, 0);
    QVERIFY(readA.out.contains(QStringLiteral("0030\t工作模式\t工业猫\tHEX:02")));
    QVERIFY(readA.out.contains(QStringLiteral("0033\tAPN名称\tINT\tHEX:494E5400")));

    Simulator b({});
    QStringList args = withDevice(b, {"--access-code", "kerbolitan", "write", "--all"});
    args[args.indexOf("--config") + 1] = saved;
    r = dtuctl(args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.out.contains(QStringLiteral("失败")));
    const Run readB = dtuctl(withDevice(b, {"read"}));
    QCOMPARE(readB.exitCode, 0);
    // 004C is prepared from the device number on the way: everything else
    // matches the first device.
    QCOMPARE(rowsWithout(readB.out, "004C"), rowsWithout(readA.out, "004C"));
    QVERIFY(readB.out.contains(QStringLiteral("0091\t设备序列号\tWL2607777")));
}

void TestDtuctl::writeRejectsBadEdits_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown row") << QStringList{"9999=1"} << "9999";
    QTest::newRow("no such choice") << QStringList{"0030=fast"} << "fast";
    QTest::newRow("not encodable") << QStringList{"0050=abc"} << "abc";
    QTest::newRow("no equals sign") << QStringList{"0034"} << "参数号=值";
    // Never bent into another value: each names the row and the text.
    QTest::newRow("exponent") << QStringList{"0032=1e3"} << QStringLiteral("参数 0032（数据中心端口）不接受“1e3”");
    QTest::newRow("trailing letter") << QStringList{"0034=12a"} << QStringLiteral("参数 0034（心跳包时间间隔）不接受“12a”");
    QTest::newRow("not hex") << QStringList{"0034=HEX:ZZ"} << QStringLiteral("不是十六进制数字");
    QTest::newRow("odd hex") << QStringList{"0034=HEX:0F0"} << QStringLiteral("不是偶数");
    QTest::newRow("longer than the row takes")
        << QStringList{"0033=" + QString(32, 'x')} << QStringLiteral("超过 31 个字符");
    QTest::newRow("one bad among good") << QStringList{"0034=120", "0031=10.0.1"} << QStringLiteral("not an address");
}

void TestDtuctl::writeRejectsBadEdits()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, message);
    Simulator sim({});
    const Run r = dtuctl(withDevice(sim, QStringList{"write"} + edits));
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty()); // nothing was written
}

void TestDtuctl::sendThenListen()
{
    Simulator sim({"--chatter", "300"});
    const Run sent = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "--hex", "--crc", "send",
                             "01 03 00 00 00 18"});
    QCOMPARE(sent.exitCode, 0);
    QVERIFY2(sent.out.contains(QStringLiteral("发送数据：{01 03 00 00 00 18 45 C0 }")), qPrintable(sent.out));
    QVERIFY(sent.out.trimmed().endsWith(QStringLiteral("[1次]")));
    // The device passes on what its data centre sends: every line is heard.
    const Run heard = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "listen", "1"});
    QCOMPARE(heard.exitCode, 0);
    QVERIFY2(heard.out.count(QStringLiteral("收到数据 ：centre ")) >= 2, qPrintable(heard.out));
    QCOMPARE(dtuctl(withDevice(sim, {"send", ""})).exitCode, 2);
}

void TestDtuctl::lateReplyStaysWithItsRun()
{
    // The device answers after the first run has given up; the next run
    // must not take that answer for its own.
    Simulator sim({"--slow", "600"});
    QStringList args = withDevice(sim, {"imei"});
    args[args.indexOf("--reply-timeout") + 1] = "200";
    QCOMPARE(dtuctl(args).exitCode, 1);
    QTest::qWait(600);
    args[args.indexOf("--reply-timeout") + 1] = "2000";
    const Run second = dtuctl(args);
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.out, QStringLiteral("IMEI=865012045678901\n"));
}

void TestDtuctl::partlyLoadedFileIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(kExamples + "/wl260-io.txt", dir.filePath("wl260-io.txt")));
    QFile in(kExamples + "/wl260.txt");
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    text.replace("\"ONGET\": \"GetU16()\"", "\"ONGET\": \"GetU61()\""); // a typo in the file
    QFile out(dir.filePath("typo.txt"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();
    Simulator sim({});
    QStringList args = withDevice(sim, {"read"});
    args[args.indexOf("--config") + 1] = out.fileName();
    const Run r = dtuctl(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("0032") && r.err.contains("GetU61"), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

void TestDtuctl::scriptErrorNamesFileAndLine()
{
    QTemporaryDir dir;
    QFile script(dir.filePath("script.js"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("function GetCmd(name) {\n  return \"E001\";\n}\nfunction PrevCmd( {\n");
    script.close();
    Simulator sim({});
    const Run r = dtuctl({"--port", sim.address, "--script", script.fileName(), "status"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("script.js 第")) && r.err.contains("SyntaxError"), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("无法打开")), qPrintable(r.err));
}

void TestDtuctl::lockedRowIsNoSuccess()
{
    Simulator sim({});
    const Run one = dtuctl(withDevice(sim, {"write", "0091=WL2609999"}));
    QCOMPARE(one.exitCode, 1);
    QVERIFY2(one.err.contains("0091") && one.err.contains("--access-code"), qPrintable(one.err));
    const Run all = dtuctl(withDevice(sim, {"write", "--all"}));
    QCOMPARE(all.exitCode, 1);
    QVERIFY(all.err.contains("0091"));
    const Run wrongCode = dtuctl(withDevice(sim, {"--access-code", "nope", "write", "0091=WL2609999"}));
    QCOMPARE(wrongCode.exitCode, 2);
    const Run allowed = dtuctl(withDevice(sim, {"--access-code", "kerbolitan", "write", "0091=WL2609999"}));
    QCOMPARE(allowed.exitCode, 0);
}

void TestDtuctl::runCommands()
{
    Simulator sim({});
    const Run r = dtuctl(withDevice(sim, {"run", QStringLiteral("读取设备状态")}));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("[读取设备状态]\n状态帧：AA550005E00402AB26\n"));
    const Run modem = dtuctl(withDevice(sim, {"run", QStringLiteral("查询信号强度 (AT+CSQ)")}));
    QCOMPARE(modem.exitCode, 0);
    QVERIFY(modem.out.contains(QStringLiteral("2B4353513A2032332C3939"))); // "+CSQ: 23,99"
    const Run unknown = dtuctl(withDevice(sim, {"run", "nothing"}));
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY(unknown.err.contains("nothing"));
}

void TestDtuctl::rtuReadAndSet()
{
    Simulator sim({});
    const QStringList base{"--port", sim.address, "--script", kExamples + "/script.js"};
    const Run set = dtuctl(base + QStringList{"rtu", "set", "2", "on"});
    QCOMPARE(set.exitCode, 0);
    const QStringList setLines = set.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(setLines.size(), 2);
    QVERIFY(setLines[0].endsWith(QStringLiteral(" 发送：0110001500010200016555")));
    QCOMPARE(setLines[1], QStringLiteral("DO2设置成功"));
    const Run read = dtuctl(base + QStringList{"rtu", "read"});
    QCOMPARE(read.exitCode, 0);
    const QStringList lines = read.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 16); // AI0..AI7, DI1..DI4, DO1..DO4 and nothing else
    QCOMPARE(lines[7], QStringLiteral("AI7=21.500"));
    QCOMPARE(lines[13], QStringLiteral("DO2=01"));
    // Another slave address: nobody answers.
    QCOMPARE(dtuctl(base + QStringList{"--slave", "9", "rtu", "read"}).exitCode, 1);
    for (const QStringList &bad : {QStringList{"rtu"}, QStringList{"rtu", "set", "5", "on"},
                                   QStringList{"rtu", "set", "1", "maybe"}})
        QCOMPARE(dtuctl(base + bad).exitCode, 2);
}

QTEST_GUILESS_MAIN(TestDtuctl)
#include "tst_dtuctl.moc"
