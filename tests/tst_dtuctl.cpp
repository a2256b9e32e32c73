/*
 * Runs the dtuctl command-line tool as a child process and checks its exit code, stdout and
 * stderr. The device on the other end is one of three things: a dtusim process reached over a
 * pseudo-terminal or TCP, a pseudo-terminal pair the test answers itself, or a ModbusPeer slave.
 * The _data functions build tables of command lines and expected text, and the matching slots run
 * each row. Across the tests, exit 0 means success, 1 a device-side failure, 2 a refused command
 * line or input file, and 3 a channel that cannot be opened or is lost. The helpers loggedReadings
 * and csvReadings turn printed and saved RTU readings into comparable Logged values.
 */
#include "link/HexCodec.h"
#include "rtu/ModbusFrames.h"
#include "rtu/ModbusIo.h"

#include "ModbusPeer.h"
#include "PtyPair.h"
#include "Processes.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// dtuctl against dtusim, both run as the user would run them.
namespace {

// Builds arguments that point dtuctl at the simulator's port, the example script and parameter
// file, and a 1500 ms reply timeout, then appends the command. Each flag appears once, so tests
// can find a flag with indexOf and overwrite the value at index+1 to change the timeout or the
// parameter file.
QStringList withDevice(const Simulator &sim, const QStringList &rest)
{
    return QStringList{"--port", sim.address, "--script", kExamples + "/script.js", "--config",
                       kExamples + "/wl260.txt", "--reply-timeout", "1500"}
           + rest;
}

} // namespace

// A Qt Test class. Each slot that has a _data partner runs once per row added there, and QFETCH
// reads that row's columns by name and type.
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
    void logNeverWritesIntoAnInput_data();
    void logNeverWritesIntoAnInput();
    void scriptLookup_data();
    void scriptLookup();
    void verbosePrintsTraffic();
    void overTcp_data();
    void overTcp();
    void provisionsSecondDeviceFromSavedFile();
    void writeRejectsBadEdits_data();
    void writeRejectsBadEdits();
    void sendThenListen();
    void streamIsHeardWhole();
    void lateReplyStaysWithItsRun();
    void partlyLoadedFileIsRefused();
    void scriptErrorNamesFileAndLine();
    void lockedRowIsNoSuccess();
    void runCommands();
    void rtuReadAndSet();
    void rtuWithoutScript();
    void lostLineEndsTheCommand_data();
    void lostLineEndsTheCommand();
    void deviceTextsEscaped();
    void rtuReadSeriesMatchesLog();
    void rtuReadSeriesOutcomes_data();
    void rtuReadSeriesOutcomes();
    void rtuReadSeriesKeepsRowsWhenLineGoes();
    void rtuReadSeriesBadOptions_data();
    void rtuReadSeriesBadOptions();
    void rtuAgainstRealSlaves_data();
    void rtuAgainstRealSlaves();
};

// Each row pairs a command with the exact non-empty stdout lines a simulator started without flags
// gives. The expected values are that simulator's default answers, so changing those defaults
// changes every row.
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
    // A simulator with no flags behaves normally; the fault rows in deviceFaults pass flags here
    // instead.
    Simulator sim({});
    // An empty address means the simulator never came up; stopping here keeps dtuctl from running
    // with an empty --port.
    QVERIFY(!sim.address.isEmpty());
    const Run r = dtuctl(withDevice(sim, command));
    QCOMPARE(r.exitCode, 0);
    // The whole output is compared line by line, so any extra line, such as a warning or traffic
    // dump, fails the row, not just a wrong value. SkipEmptyParts drops the empty piece after the
    // final newline.
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), lines);
}

// Each row starts the simulator with one misbehaviour flag and expects text on stdout. For the
// version and clock rows the expected text runs across a line break, so the failure line must be
// followed by the rest shown.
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
    // A short 300 ms reply timeout keeps the silent-device rows quick. The value sits at index+1
    // of the flag because withDevice puts it right after the flag.
    args[args.indexOf("--reply-timeout") + 1] = "300";
    const Run r = dtuctl(args);
    // Device failures end with exit 1 and report on stdout, unlike usage errors, which go to
    // stderr.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains(line), qPrintable(r.out));
}

// No row here reaches a device. /dev/null or a path that does not exist stands in the port, so
// each run must stop at the check under test. Exit 2 marks a refused command line or input file;
// exit 3 marks a channel that is missing, cannot open, or is not a terminal.
void TestDtuctl::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString script = kExamples + "/script.js";
    QTest::newRow("no command") << QStringList{} << 2 << "没有给出命令";
    QTest::newRow("unknown option") << QStringList{"--bogus", "status"} << 2 << "bogus";
    QTest::newRow("unknown command") << QStringList{"--port", "/dev/null", "fly"} << 2 << "fly";
    // Giving a script but no channel is a channel error (3), not a usage error (2).
    QTest::newRow("no channel") << QStringList{"--script", script, "status"} << 3 << "--port";
    QTest::newRow("bad number") << QStringList{"--port", "/dev/null", "set-status", "x"} << 2 << "x";
    QTest::newRow("missing script") << QStringList{"--port", "/dev/null", "--script", "/nonexistent/script.js", "status"}
                                    << 2 << "/nonexistent/script.js";
    QTest::newRow("port that cannot open") << QStringList{"--port", "/nonexistent/ttyX", "--script", script, "status"}
                                           << 3 << "/nonexistent/ttyX：No such file";
    // /dev/null opens but is not a terminal, so it fails as a channel (exit 3). Rows that use
    // /dev/null only to have a port are refused earlier, with exit 2.
    QTest::newRow("not a terminal") << QStringList{"--port", "/dev/null", "--script", script, "status"} << 3
                                    << "/dev/null：";
    // Limits instead of overflow, and values the device does not take.
    QTest::newRow("listen too long") << QStringList{"--port", "/dev/null", "listen", "2147484"} << 2 << "1000000";
    // set-status takes only the values listed in the message; 3 lies between two allowed values
    // and is still refused.
    QTest::newRow("state 3") << QStringList{"--port", "/dev/null", "set-status", "3"} << 2 << "0、2 或 5";
    // Slave address 0, repeat count 0 and identity wait 0 are each refused, naming the flag.
    QTest::newRow("slave 0") << QStringList{"--port", "/dev/null", "--slave", "0", "rtu", "read"} << 2 << "--slave";
    QTest::newRow("repeat 0") << QStringList{"--port", "/dev/null", "--repeat", "0", "send", "x"} << 2 << "--repeat";
    QTest::newRow("identity wait 0") << QStringList{"--identity-wait", "0", "provision", "--config", "x", "/dev/null"} << 2
                                     << "--identity-wait 应为 1 到";
    // --identity-wait is valid only with provision, so with status it gets its own message, not a
    // range error.
    QTest::newRow("identity wait elsewhere") << QStringList{"--port", "/dev/null", "--identity-wait", "500", "status"}
                                             << 2 << "--identity-wait 只用于 provision";
    // --port and --tcp together are refused, naming --tcp.
    QTest::newRow("both channels") << QStringList{"--port", "/dev/null", "--tcp", "h", "status"} << 2 << "--tcp";
    // An address that cannot be read is refused, not tried as another.
    for (const char *address : {"[::1", "[::1]8888", "[::1]:", "host:", ":8888", "[]:8888", "h:70000"}) {
        // Each malformed address makes two rows. The plain command names the flag. provision names
        // the address itself in quotes, because there the address also names the unit (see
        // overTcp). "h:70000" is a port above 65535.
        QTest::addRow("--tcp %s", address) << QStringList{"--tcp", address, "status"} << 2 << "--tcp";
        QTest::addRow("provision --tcp %s", address)
            << QStringList{"provision", "--script", script, "--config", kExamples + "/wl260.txt", "--tcp", address} << 2
            << QStringLiteral("“%1”").arg(address);
    }
    // The project's README is given as a parameter file; the run must stop with exit 2 and mention
    // UTF-8 rather than go on to the device.
    QTest::newRow("UTF-8 parameter file")
        << QStringList{"--port", "/dev/null", "--script", script, "--config", QStringLiteral(DTU_SOURCE_DIR "/README.md"), "read"}
        << 2 << "UTF-8";
    // The script given as the parameter file is refused with the file's name in the message.
    QTest::newRow("broken config") << QStringList{"--port", "/dev/null", "--script", script, "--config", script, "status"}
                                   << 2 << "script.js";
    // Hex data with a character that is neither a digit nor white space is
    // refused whole, not read as other bytes.
    QTest::newRow("hex junk") << QStringList{"--port", "/dev/null", "--script", script, "--hex", "send", "01 03\n0G 0A"}
                              << 2 << QStringLiteral("“G”（第 8 个字符）");
    // With --crc and no --hex the payload must still be hex; the refusal names the first character
    // that is not a hex digit, "h".
    QTest::newRow("CRC of junk") << QStringList{"--port", "/dev/null", "--script", script, "--crc", "send", "hello"}
                                 << 2 << "h";
    // A port that does not exist is refused before any device is touched.
    QTest::newRow("provision bare name")
        << QStringList{"provision", "--script", script, "--config", kExamples + "/wl260.txt", "ttyUSB9"} << 2
        << "ttyUSB9";
    // The bare-name row and this full-path row show that a serial port that is not there is
    // refused with exit 2 and named as given.
    QTest::newRow("provision path")
        << QStringList{"provision", "--script", script, "--config", kExamples + "/wl260.txt", "/dev/ttyUSB9"} << 2
        << "/dev/ttyUSB9";
}

// Only stderr and the exit code are checked; stdout is ignored for these rows.
void TestDtuctl::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run r = dtuctl(args);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

// The rows cover each input dtuctl reads: the parameter file, the script through a symlink, the
// serial table through a path with "..", a script found by lookup, the interface file the
// parameter file names, and the record store.
void TestDtuctl::logNeverWritesIntoAnInput_data()
{
    QTest::addColumn<QString>("command"); // read, or provision with a serial table
    QTest::addColumn<bool>("scriptGiven");
    QTest::addColumn<QString>("logAs");   // how --log spells it
    QTest::addColumn<QString>("named");   // the file it is ("": not made before the run)
    QTest::addColumn<QString>("message"); // how the refusal names it
    QTest::newRow("parameter file") << "read" << true << "wl260.txt" << "wl260.txt" << "与 --config 是同一个文件";
    QTest::newRow("script, through a link") << "read" << true << "link-to-script" << "script.js"
                                            << "与 --script 是同一个文件";
    QTest::newRow("serial table, another spelling") << "provision" << true << "./sub/../serials.csv" << "serials.csv"
                                                    << "与 --serials 是同一个文件";
    QTest::newRow("script found beside the parameter file") << "read" << false << "script.js" << "script.js"
                                                            << "与设备脚本是同一个文件";
    QTest::newRow("interface file the parameter file names") << "read" << true << "wl260-io.txt" << "wl260-io.txt"
                                                             << "与接口参数文件是同一个文件";
    QTest::newRow("record store by default") << "provision" << true << "provision.sqlite" << QString()
                                             << "与记录库是同一个文件";
}

// The log is appended to: naming a file the command reads is refused
// before anything is written, and the file stays as it was.
void TestDtuctl::logNeverWritesIntoAnInput()
{
    QFETCH(QString, command);
    QFETCH(bool, scriptGiven);
    QFETCH(QString, logAs);
    QFETCH(QString, named);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QDir d(dir.path());
    // The "sub" folder must exist so that "./sub/../serials.csv" resolves through a real folder to
    // the same file.
    QVERIFY(d.mkdir("sub"));
    for (const char *name : {"wl260.txt", "wl260-io.txt", "script.js"})
        QVERIFY(QFile::copy(kExamples + '/' + name, d.filePath(name)));
    // A small serial table is written for the provision rows; its bytes are kept and compared
    // after the run when it is the file --log names.
    QFile serials(d.filePath("serials.csv"));
    QVERIFY(serials.open(QIODevice::WriteOnly));
    serials.write("IMEI,0034\n1,120\n");
    serials.close();
    // The link gives the log a different spelling from --script that still leads to the same file.
    QVERIFY(QFile::link(d.filePath("script.js"), d.filePath("link-to-script")));
    // When "named" is empty, the watched file is the log path itself, which must still not exist
    // after the run.
    QFile file(d.filePath(named.isEmpty() ? logAs : named));
    QByteArray before;
    if (!named.isEmpty()) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
        file.close();
    }
    // provision gets a serial table, a journal and /dev/null as the unit; read gets /dev/null as
    // the port. All names are relative to the run's working folder.
    QStringList args = command == "provision"
                           ? QStringList{"provision", "--config", "wl260.txt", "--serials", "serials.csv", "--journal",
                                         "journal.sqlite", "--log", logAs, "/dev/null"}
                           : QStringList{"--port", "/dev/null", "--config", "wl260.txt", "--log", logAs, "read"};
    // Without --script, the read row depends on the script found beside the parameter file.
    if (scriptGiven)
        args << "--script" << "script.js";
    // Runs in the temporary folder so every relative name above resolves there.
    const Run r = dtuctl(args, dir.path());
    // The refusal is a usage error (2) whose message names which input the log collides with.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    if (named.isEmpty()) {
        QVERIFY(!file.exists()); // neither log nor store made
    } else {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
}

// What a folder of a script lookup case holds.
enum ScriptAt { NoScript, GoodScript, MarkedScript };

// Each case runs for both programs, which must find the device script the same way. inWork and
// inDevice hold ScriptAt values for script.js in those folders.
void TestDtuctl::scriptLookup_data()
{
    // Folders: "work" (the working folder), "device" (where --config is,
    // unless it is in the working folder), "named" (where --script points).
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("inWork");
    QTest::addColumn<int>("inDevice");
    QTest::addColumn<QString>("configIn"); // "device", "work" or "" (no --config)
    QTest::addColumn<QString>("named"); // --script: "good", "missing" or "" (not given)
    // "ok", the folder whose marked script was taken, or "missing" with the
    // folders the error must name (and no others).
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("looked");
    // Both programs get the same eight cases.
    for (const QString program : {"dtuctl", "dtusim"}) {
        // Prefixes the program name so data tags stay unique across both passes, and returns the
        // row so the columns can be streamed into it.
        auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(program + ": " + name)); };
        row("beside --config") << program << int(NoScript) << int(GoodScript) << "device" << "" << "ok" << QStringList{};
        // A marked script in the working folder and a good one beside --config: outcome "work"
        // needs the error to carry the working folder's label, which shows that folder was taken
        // first.
        row("working folder before --config folder")
            << program << int(MarkedScript) << int(GoodScript) << "device" << "" << "work" << QStringList{};
        // A good script in the working folder and a marked one beside --config: success shows the
        // marked one was never loaded, because loading it fails.
        row("working folder's script, --config folder's left alone")
            << program << int(GoodScript) << int(MarkedScript) << "device" << "" << "ok" << QStringList{};
        // With a good --script, both marked scripts are ignored and the run succeeds.
        row("--script used as given") << program << int(MarkedScript) << int(MarkedScript) << "device" << "good"
                                       << "ok" << QStringList{};
        // A --script that does not exist fails and names only that path; the good scripts in the
        // other folders are not used in its place.
        row("missing --script is not replaced") << program << int(GoodScript) << int(GoodScript) << "device"
                                                 << "missing" << "missing" << QStringList{"named"};
        // Nothing anywhere: the error must list both the working folder and the --config folder.
        row("missing everywhere") << program << int(NoScript) << int(NoScript) << "device" << "" << "missing"
                                   << QStringList{"work", "device"};
        // With --config in the working folder, that folder is the only place to list, and it must
        // appear once.
        row("missing, --config in the working folder")
            << program << int(NoScript) << int(NoScript) << "work" << "" << "missing" << QStringList{"work"};
        // Without --config, the working folder is the only place looked.
        row("missing, no --config") << program << int(NoScript) << int(NoScript) << "" << "" << "missing"
                                     << QStringList{"work"};
    }
}

void TestDtuctl::scriptLookup()
{
    QFETCH(QString, program);
    QFETCH(int, inWork);
    QFETCH(int, inDevice);
    QFETCH(QString, configIn);
    QFETCH(QString, named);
    QFETCH(QString, outcome);
    QFETCH(QStringList, looked);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The programs see their working folder with links resolved.
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    // Each place name maps to its folder path; the keys are the names used in the data columns.
    const QHash<QString, QString> dirs{{"work", root + "/work"}, {"device", root + "/device"}, {"named", root + "/named"}};
    for (const QString &dir : dirs)
        QVERIFY(QDir().mkpath(dir));
    // The text a marked script throws, so an error shows which folder's script was loaded.
    auto label = [](const QString &place) { return place + QStringLiteral("-folder script"); };
    // A marked script fails in both programs with its folder's label: on
    // loading (dtuctl) and when asked for a command code (dtusim).
    auto put = [&](const QString &place, int what) {
        // put returns true when the folder ends up as wanted; NoScript leaves the folder empty.
        const QString path = dirs[place] + "/script.js";
        if (what == GoodScript)
            return QFile::copy(kExamples + "/script.js", path);
        if (what == NoScript)
            return true;
        QFile file(path);
        // A JavaScript string literal holding the label, used both in GetCmd and in the top-level
        // throw.
        const QByteArray thrown = '"' + label(place).toUtf8() + '"';
        // Succeeds only if the file opens and at least one byte is written.
        return file.open(QIODevice::WriteOnly)
               && file.write("function GetCmd(name) { throw " + thrown + "; }\nfunction PrevCmd() { return \"\"; }\nthrow "
                             + thrown + ";\n")
                      > 0;
    };
    QVERIFY(put("work", inWork));
    QVERIFY(put("device", inDevice));
    // The "named" folder gets a good script only for "good"; for "missing", --script points at
    // none.js there, which never exists.
    QVERIFY(put("named", named == QLatin1String("good") ? GoodScript : NoScript));

    QStringList args;
    if (!configIn.isEmpty()) {
        // The interface file is copied too, because the parameter file names it and it is looked
        // for beside it.
        for (const char *file : {"/wl260.txt", "/wl260-io.txt"})
            QVERIFY(QFile::copy(kExamples + file, dirs[configIn] + file));
        // In the working folder it is named as typed there: relative.
        args << "--config" << (configIn == QLatin1String("work") ? QStringLiteral("wl260.txt") : dirs["device"] + "/wl260.txt");
    }
    if (named == QLatin1String("good"))
        args << "--script" << dirs["named"] + "/script.js";
    else if (named == QLatin1String("missing"))
        args << "--script" << dirs["named"] + "/none.js";

    Run r;
    // dtuctl runs against a plain simulator with the case's working folder, so only its own lookup
    // decides the outcome.
    if (program == QLatin1String("dtuctl")) {
        Simulator sim({});
        QVERIFY(!sim.address.isEmpty());
        r = dtuctl(QStringList{"--port", sim.address, "--reply-timeout", "1500"} + args + QStringList{"status"},
                   dirs["work"]);
    } else {
        // dtusim gets the case's arguments and working folder. If it finds no usable script it
        // ends without serving, so the address stays empty.
        Simulator sim(dirs["work"], QStringList{"--pty"} + args);
        if (!sim.address.isEmpty()) {
            // Serving: it answers with the command codes of a working script.
            r = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "--reply-timeout", "1500", "status"});
        } else {
            // The return value is ignored; the state check below catches a process that is still
            // running.
            sim.process.waitForFinished(10000); // false when it has ended already
            QCOMPARE(sim.process.state(), QProcess::NotRunning);
            // A crash counts as -1, which never equals the expected 2.
            r.exitCode = sim.process.exitStatus() == QProcess::NormalExit ? sim.process.exitCode() : -1;
            r.err = QString::fromUtf8(sim.process.readAllStandardError());
        }
    }

    // Success means exactly the status line a default simulator gives, with nothing else on
    // stdout.
    if (outcome == QLatin1String("ok")) {
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), QStringList{QStringLiteral("DTU状态=2,待机状态")});
        return;
    }
    // Every failure outcome, a marked script or a missing one, is a usage error.
    QCOMPARE(r.exitCode, 2);
    if (outcome != QLatin1String("missing")) {
        QVERIFY2(r.err.contains(label(outcome)), qPrintable(r.err));
        return;
    }
    // Each folder looked in is named once, with the file; no other is.
    for (auto it = dirs.cbegin(); it != dirs.cend(); ++it) {
        // Every folder is checked, including ones that must not be mentioned.
        const bool listed = looked.contains(it.key());
        // Counting the folder path with a trailing slash catches a folder listed twice as well as
        // one listed wrongly. For example, with no --config only the work folder counts 1, and
        // device and named must count 0.
        QVERIFY2(r.err.count(it.value() + '/') == (listed ? 1 : 0), qPrintable(it.key() + ": " + r.err));
        // A listed folder must also show the file name looked for: none.js for --script, script.js
        // elsewhere.
        if (listed)
            QVERIFY2(r.err.contains(it.value() + (it.key() == QLatin1String("named") ? "/none.js" : "/script.js")),
                     qPrintable(r.err));
    }
}

// With -v, the downlink and uplink frames are printed in hex before the result, and the result
// stays the last line.
void TestDtuctl::verbosePrintsTraffic()
{
    Simulator sim({});
    const Run r = dtuctl(withDevice(sim, {"-v", "imei"}));
    QCOMPARE(r.exitCode, 0);
    // Only the start of each frame is checked, so the rest of the frame can change without
    // breaking the test.
    QVERIFY(r.out.contains(QStringLiteral("下行：AA 55 00 05 01 E0 25 ")));
    QVERIFY(r.out.contains(QStringLiteral("上行：AA 55 00 13 E0 25 ")));
    QVERIFY(r.out.endsWith(QStringLiteral("IMEI=865012045678901\n")));
}

// Port 0 lets the simulator pick a free port. "given" is the form the user types, and %1 receives
// the port the simulator reports.
void TestDtuctl::overTcp_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("given"); // how the user writes the address; %1 is the port
    QTest::newRow("IPv4") << "127.0.0.1:0" << "127.0.0.1:%1";
    QTest::newRow("IPv6 in brackets") << "[::1]:0" << "[::1]:%1";
}

void TestDtuctl::overTcp()
{
    QFETCH(QString, listen);
    QFETCH(QString, given);
    // This constructor takes a working folder and dtusim's arguments. Here sim.address holds text
    // whose second space-separated field is the host:port being served.
    Simulator sim(kExamples, {"--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt", "--tcp", listen});
    const QString served = sim.address.section(QLatin1Char(' '), 1);
    QVERIFY2(!served.isEmpty(), qPrintable(sim.address));
    // The port is the last ':' field, so IPv6 works too. For "[::1]:41234" this gives "41234",
    // which goes into "[::1]:%1".
    const QString address = given.arg(served.section(QLatin1Char(':'), -1));
    // csq over TCP must give only the signal line.
    const Run r = dtuctl({"--tcp", address, "--script", kExamples + "/script.js", "csq"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("DTU CSQ=23\n"));
    // The work mode is switched over a serial port only.
    const Run mode = dtuctl({"--tcp", address, "--script", kExamples + "/script.js", "mode", "1"});
    // Asking for a work-mode switch over TCP is refused as a usage error (2).
    QCOMPARE(mode.exitCode, 2);
    QVERIFY(mode.err.contains(QStringLiteral("串口")));
    // A station takes the same address, and names the unit by it.
    QTemporaryDir dir;
    // A provision run over TCP needs no serial table; the journal goes in a temporary folder so
    // runs do not share records.
    const Run unit = dtuctl({"provision", "--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt",
                             "--journal", dir.filePath("journal.sqlite"), "--tcp", address});
    QVERIFY2(unit.exitCode == 0, qPrintable(unit.out + unit.err));
    // The result row starts with the address and a tab, and holds the pass field between tabs.
    QVERIFY2(unit.out.startsWith(address + QLatin1Char('\t')) && unit.out.contains(QStringLiteral("\t通过\t")),
             qPrintable(unit.out));
}

namespace {

// Keeps the tab-separated rows of read output, so message lines without tabs drop out. It also
// drops rows that start with the given parameter number, so that row is left out of the
// comparison.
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
    // The file the read of device A saves, later used as the parameter file for device B.
    const QString saved = dir.filePath("device-a.txt");
    // The saved file names its interface file, which travels beside it.
    QVERIFY(QFile::copy(kExamples + "/wl260-io.txt", dir.filePath("wl260-io.txt")));
    Simulator a({});
    // Six edits, including the locked row 0091, which needs the access code (see
    // lockedRowIsNoSuccess). Encodings differ: a text choice, an address, a decimal and raw HEX
    // bytes.
    Run r = dtuctl(withDevice(a, {"--access-code", "kerbolitan", "write", "0034=90", QStringLiteral("0030=工业猫"),
                                  "0031=172.16.0.1", "0050=3.25", "0091=WL2607777", "0033=HEX:494E5400"}));
    QCOMPARE(r.exitCode, 0);
    // One success line per edit, six in all.
    QCOMPARE(r.out.count(QStringLiteral("[参数设置成功]")), 6);
    const Run readA = dtuctl(withDevice(a, {"read", "--save", saved}));
    QCOMPARE(readA.exitCode, 0);
    // Read rows are number, name, shown value and raw HEX, separated by tabs.
    QVERIFY(readA.out.contains(QStringLiteral("0030\t工作模式\t工业猫\tHEX:02")));
    QVERIFY(readA.out.contains(QStringLiteral("0033\tAPN名称\tINT\tHEX:494E5400")));

    Simulator b({});
    QStringList args = withDevice(b, {"--access-code", "kerbolitan", "write", "--all"});
    // Swaps the example parameter file for the saved one, so write --all sends device A's values.
    args[args.indexOf("--config") + 1] = saved;
    r = dtuctl(args);
    QCOMPARE(r.exitCode, 0);
    // No failure text may appear for any row.
    QVERIFY(!r.out.contains(QStringLiteral("失败")));
    const Run readB = dtuctl(withDevice(b, {"read"}));
    QCOMPARE(readB.exitCode, 0);
    // 004C is prepared from the device number on the way: everything else
    // matches the first device.
    QCOMPARE(rowsWithout(readB.out, "004C"), rowsWithout(readA.out, "004C"));
    // The serial number written to A was carried over to B through the saved file.
    QVERIFY(readB.out.contains(QStringLiteral("0091\t设备序列号\tWL2607777")));
}

// Each row is refused as a whole before anything is sent; the message names the row, the text or
// the rule broken.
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
    // One bad edit among good ones stops the whole command, so the good 0034 edit is not written
    // either.
    QTest::newRow("one bad among good") << QStringList{"0034=120", "0031=10.0.1"} << QStringLiteral("not an address");
}

void TestDtuctl::writeRejectsBadEdits()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, message);
    Simulator sim({});
    const Run r = dtuctl(withDevice(sim, QStringList{"write"} + edits));
    // A bad edit is a usage error (2), not a device failure.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty()); // nothing was written
}

void TestDtuctl::sendThenListen()
{
    // --chatter makes the simulator send lines by itself, giving the listen run below something to
    // hear.
    Simulator sim({"--chatter", "300"});
    // --hex reads the payload as hex bytes and --crc appends the Modbus CRC; the output shows the
    // full frame as sent.
    const Run sent = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "--hex", "--crc", "send",
                             "01 03 00 00 00 18"});
    QCOMPARE(sent.exitCode, 0);
    QVERIFY2(sent.out.contains(QStringLiteral("发送数据：{01 03 00 00 00 18 45 C0 }")), qPrintable(sent.out));
    // The last output names how many times the frame was sent; with no --repeat that is once.
    QVERIFY(sent.out.trimmed().endsWith(QStringLiteral("[1次]")));
    // The device passes on what its data centre sends: every line is heard.
    const Run heard = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "listen", "1"});
    QCOMPARE(heard.exitCode, 0);
    // The block the sent request asked for may still be on its way and be
    // heard first; its last byte can then join the first line's "c" into
    // one GBK character.
    static const QRegularExpression centreLine(QStringLiteral("收到数据 ：.{0,2}entre \\d"));
    // At least two lines from the data centre must be heard; the regex allows up to two characters
    // before "entre" for the case in the comment above.
    QVERIFY2(heard.out.count(centreLine) >= 2, qPrintable(heard.out));
    // An empty payload is refused as a usage error.
    QCOMPARE(dtuctl(withDevice(sim, {"send", ""})).exitCode, 2);
}

// A device that never pauses (dtusim --stream): every byte is heard once and
// in order, across however many batches the stream was cut into.
void TestDtuctl::streamIsHeardWhole()
{
    // --stream makes the simulator send without pause, so dtuctl's reads cut the data at arbitrary
    // points.
    Simulator sim({"--stream", "20000"});
    const Run heard = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "--hex", "listen", "1"});
    QCOMPARE(heard.exitCode, 0);
    // Captures the hex digits of each received batch between braces.
    static const QRegularExpression batch(QStringLiteral("收到数据 ：\\{([0-9A-F ]+)\\}"));
    QByteArray bytes;
    int batches = 0;
    // Joins the batches in output order and counts them.
    for (auto m = batch.globalMatch(heard.out); m.hasNext(); ++batches)
        bytes += QByteArray::fromHex(m.next().captured(1).toLatin1());
    // More than one batch is needed, or joining across batches would go untested.
    QVERIFY2(batches > 1, qPrintable(heard.out.left(500)));
    // Whole lines "NN <60 printable> C\r\n", C the control byte NN, the
    // control bytes in turn but for CR and LF; the first and last may be cut.
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeFirst();
    lines.removeLast();
    // At least ten whole lines make sure the order check below sees many turns.
    QVERIFY2(lines.size() >= 10, qPrintable(heard.out.left(500)));
    int expected = -1;
    for (const QByteArray &line : std::as_const(lines)) {
        QCOMPARE(line.size(), 66);
        QVERIFY(line.endsWith('\r'));
        const int number = line.left(2).toInt();
        // The control byte must equal the line's own number, e.g. line "05" carries byte 0x05.
        QCOMPARE(int(line.at(64)), number);
        for (char c : line.mid(3, 60))
            QVERIFY(c > 0x20 && c < 0x7f);
        if (expected >= 0)
            QCOMPARE(number, expected);
        // Numbers run 0 to 31 and wrap. 10 and 13 are skipped because they are '\n' and '\r', so 9
        // is followed by 11, 12 by 14, and 31 by 0.
        expected = number == 31 ? 0 : number + 1;
        if (expected == '\n' || expected == '\r')
            ++expected;
    }
}

void TestDtuctl::lateReplyStaysWithItsRun()
{
    // The device answers after the first run has given up; the next run
    // must not take that answer for its own.
    Simulator sim({"--slow", "600"});
    QStringList args = withDevice(sim, {"imei"});
    // 200 ms is too short for this simulator, so the first run fails with exit 1.
    args[args.indexOf("--reply-timeout") + 1] = "200";
    QCOMPARE(dtuctl(args).exitCode, 1);
    // Waiting lets the late answer reach the line before the second run opens it.
    QTest::qWait(600);
    // The second run waits long enough for its own answer.
    args[args.indexOf("--reply-timeout") + 1] = "2000";
    const Run second = dtuctl(args);
    QCOMPARE(second.exitCode, 0);
    // The late answer is shown as what it is, received data on the line
    // (its control bytes escaped), and the run's own answer follows.
    const QStringList lines = second.out.split('\n', Qt::SkipEmptyParts);
    // Exactly two lines: the late data, then this run's answer.
    QCOMPARE(lines.size(), 2);
    // The late bytes are shown as received data, with control byte 0x01 escaped as text.
    QVERIFY2(lines[0].contains(QStringLiteral("收到数据 ：")) && lines[0].contains("\\x01"), qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("IMEI=865012045678901"));
}

// A misspelt function name in the parameter file refuses the whole file, with exit 2 and nothing
// read from the device.
void TestDtuctl::partlyLoadedFileIsRefused()
{
    QTemporaryDir dir;
    // The interface file is copied beside the new file, because the parameter file names it.
    QVERIFY(QFile::copy(kExamples + "/wl260-io.txt", dir.filePath("wl260-io.txt")));
    QFile in(kExamples + "/wl260.txt");
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    // QByteArray::replace changes every occurrence; the error must name at least row 0032 and the
    // misspelt name.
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
    // Empty stdout shows no row was read or printed before the refusal.
    QVERIFY(r.out.isEmpty());
}

// A script with a syntax error, an unclosed parameter list in PrevCmd, must be reported with its
// file, a line and SyntaxError. It must not be reported as a file that cannot be opened.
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

// All runs share one simulator; the only write that succeeds is the last, so the earlier failures
// do not depend on it.
void TestDtuctl::lockedRowIsNoSuccess()
{
    Simulator sim({});
    // Writing the locked row without an access code is a device-side failure (1) that names the
    // row and the flag to use.
    const Run one = dtuctl(withDevice(sim, {"write", "0091=WL2609999"}));
    QCOMPARE(one.exitCode, 1);
    QVERIFY2(one.err.contains("0091") && one.err.contains("--access-code"), qPrintable(one.err));
    // write --all also meets the locked row, fails with 1, and names it.
    const Run all = dtuctl(withDevice(sim, {"write", "--all"}));
    QCOMPARE(all.exitCode, 1);
    QVERIFY(all.err.contains("0091"));
    // A wrong access code is refused as a usage error (2).
    const Run wrongCode = dtuctl(withDevice(sim, {"--access-code", "nope", "write", "0091=WL2609999"}));
    QCOMPARE(wrongCode.exitCode, 2);
    const Run allowed = dtuctl(withDevice(sim, {"--access-code", "kerbolitan", "write", "0091=WL2609999"}));
    QCOMPARE(allowed.exitCode, 0);
}

// run executes a command by its name in the script: the name is printed in brackets, then the
// frame that came back.
void TestDtuctl::runCommands()
{
    Simulator sim({});
    const Run r = dtuctl(withDevice(sim, {"run", QStringLiteral("读取设备状态")}));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("[读取设备状态]\n状态帧：AA550005E00402AB26\n"));
    const Run modem = dtuctl(withDevice(sim, {"run", QStringLiteral("查询信号强度 (AT+CSQ)")}));
    QCOMPARE(modem.exitCode, 0);
    QVERIFY(modem.out.contains(QStringLiteral("2B4353513A2032332C3939"))); // "+CSQ: 23,99"
    // A name the script does not have is a usage error, and the message repeats the name.
    const Run unknown = dtuctl(withDevice(sim, {"run", "nothing"}));
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY(unknown.err.contains("nothing"));
}

// Modbus needs no device script: the rtu commands run where none is.
void TestDtuctl::rtuWithoutScript()
{
    // The working folder is an empty temporary folder and no --script is given, so no device
    // script can be found.
    Simulator sim({});
    QTemporaryDir empty;
    const Run read = dtuctl({"--port", sim.address, "rtu", "read"}, empty.path());
    QCOMPARE(read.exitCode, 0);
    QVERIFY2(read.out.startsWith(QStringLiteral("AI0=")), qPrintable(read.out + read.err));
    const Run set = dtuctl({"--port", sim.address, "rtu", "set", "1", "on"}, empty.path());
    QCOMPARE(set.exitCode, 0);
    QVERIFY2(set.out.contains(QStringLiteral("DO1设置成功")), qPrintable(set.out + set.err));
    // The other commands still need one, and say so.
    const Run status = dtuctl({"--port", sim.address, "status"}, empty.path());
    QCOMPARE(status.exitCode, 2);
    QVERIFY(status.err.contains("script.js"));
}

// A line that goes ends the command at once (exit 3), not after the reply
// timeout: a pseudo-terminal whose far end closes, a TCP reset.
void TestDtuctl::lostLineEndsTheCommand_data()
{
    // Every command runs over both a pseudo-terminal and TCP.
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QStringList>("command");
    for (const bool tcp : {false, true}) {
        const char *over = tcp ? "tcp" : "pty";
        QTest::addRow("status / %s", over) << tcp << QStringList{"status"};
        QTest::addRow("imei / %s", over) << tcp << QStringList{"imei"};
        QTest::addRow("rtu read / %s", over) << tcp << QStringList{"rtu", "read"};
        // run with a parameter file, which on a serial line adds an exchange when the port opens.
        QTest::addRow("run / %s", over) << tcp << QStringList{"--config", kExamples + "/wl260.txt", "run",
                                                              QStringLiteral("读取设备状态")};
    }
}

void TestDtuctl::lostLineEndsTheCommand()
{
    QFETCH(bool, tcp);
    QFETCH(QStringList, command);
    // With a parameter file, opening a serial line makes one exchange first.
    const bool opening = !tcp && command.contains("--config");
    // --hang-up counts exchanges. With the opening exchange the line must go at the second, so it
    // goes during the command itself; otherwise it goes at the first. The bool selects TCP.
    Simulator sim({"--hang-up", opening ? "2" : "1"}, tcp);
    QVERIFY(!sim.address.isEmpty());
    // A 30 s reply timeout: a run that only notices the loss by timing out would far exceed the 10
    // s limit below.
    QStringList args{tcp ? "--tcp" : "--port", sim.address, "--script", kExamples + "/script.js",
                     "--reply-timeout", "30000"};
    QElapsedTimer clock;
    clock.start();
    const Run r = dtuctl(args + command);
    QCOMPARE(r.exitCode, 3);
    // Far from the 30 s the reply could take.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    // The error must say the channel was disconnected.
    QVERIFY2(r.err.contains(QStringLiteral("断开")), qPrintable(r.err));
}

// What a device says is printed escaped: a tab or a line break in it never
// splits a line or a field of the output.
void TestDtuctl::deviceTextsEscaped()
{
    // The simulator's IMEI holds a tab, a CR and an LF.
    Simulator sim({"--imei", QStringLiteral("8650\t1\r\n2")});
    QVERIFY(!sim.address.isEmpty());
    const Run r = dtuctl(withDevice(sim, {"imei"}));
    QCOMPARE(r.exitCode, 0);
    // Each control byte becomes \x with two lower-case hex digits (tab 09, CR 0d, LF 0a), and the
    // result stays on one line.
    QCOMPARE(r.out, QStringLiteral("IMEI=8650\\x091\\x0d\\x0a2\n"));
}

void TestDtuctl::rtuReadAndSet()
{
    Simulator sim({});
    const QStringList base{"--port", sim.address, "--script", kExamples + "/script.js"};
    // Sets DO2 on. The first line ends with the sent frame in hex after a prefix that is not
    // checked; the second line is the result.
    const Run set = dtuctl(base + QStringList{"rtu", "set", "2", "on"});
    QCOMPARE(set.exitCode, 0);
    const QStringList setLines = set.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(setLines.size(), 2);
    QVERIFY(setLines[0].endsWith(QStringLiteral(" 发送：0110001500010200016555")));
    QCOMPARE(setLines[1], QStringLiteral("DO2设置成功"));
    // The read happens after the set, so DO2 shows the new state.
    const Run read = dtuctl(base + QStringList{"rtu", "read"});
    QCOMPARE(read.exitCode, 0);
    const QStringList lines = read.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 16); // AI0..AI7, DI1..DI4, DO1..DO4 and nothing else
    QCOMPARE(lines[7], QStringLiteral("AI7=21.500"));
    QCOMPARE(lines[13], QStringLiteral("DO2=01"));
    // Another slave address: nobody answers.
    QCOMPARE(dtuctl(base + QStringList{"--slave", "9", "rtu", "read"}).exitCode, 1);
    // A missing subcommand, DO5 (outputs run 1 to 4), and a state other than on or off are all
    // usage errors.
    for (const QStringList &bad : {QStringList{"rtu"}, QStringList{"rtu", "set", "5", "on"},
                                   QStringList{"rtu", "set", "1", "maybe"}})
        QCOMPARE(dtuctl(base + bad).exitCode, 2);
}

namespace {

// One reading as the AI/DI/DO lines of the log give it, or as a CSV row
// gives it without its time: AIN0..AIN7 as text, DI and DO as numbers.
struct Logged
{
    // Analogue values are kept as the text printed, so log and CSV are compared exactly, not as
    // rounded numbers.
    QStringList analogue;
    QList<int> digital; // DI1..DI4, DO1..DO4
    // QCOMPARE on QList<Logged> needs equality, which compares both lists in full.
    bool operator==(const Logged &o) const { return analogue == o.analogue && digital == o.digital; }
};

// QTest calls this to print a Logged when a comparison fails, and frees the returned string with
// delete[], hence qstrdup.
char *toString(const Logged &l)
{
    QStringList digital;
    for (int d : l.digital)
        digital << QString::number(d);
    return qstrdup(qPrintable(l.analogue.join(',') + " | " + digital.join(',')));
}

// Every complete block of AI0..AI7, DI1..DI4, DO1..DO4 lines, in order.
QList<Logged> loggedReadings(const QString &out)
{
    // Splits a line into kind, one digit and the value.
    static const QRegularExpression line("^(AI|DI|DO)(\\d)=(.*)$");
    QStringList names;
    // The 16 names a block must show, in order: AI0 to AI7, then DI1 to DI4, then DO1 to DO4.
    for (int n = 0; n < 8; ++n)
        names << QStringLiteral("AI%1").arg(n);
    for (const char *kind : {"DI", "DO"})
        for (int i = 1; i <= 4; ++i)
            names << QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(i);
    QList<Logged> readings;
    Logged current;
    int at = 0;
    for (const QString &text : out.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(text);
        // Any line that is not the next name expected throws away the partial block. For example,
        // AI0 to AI5 followed by a failure line counts as nothing.
        if (!m.hasMatch() || m.captured(1) + m.captured(2) != names[at]) {
            at = 0; // not part of a block: a block is whole or not counted
            current = {};
            continue;
        }
        // The first eight lines are analogue text; the rest are digital bytes.
        if (at < 8) {
            current.analogue << m.captured(3);
        } else {
            bool ok = false;
            // For example, "DO3=02" gives 2.
            current.digital << m.captured(3).toInt(&ok, 16); // the log shows the byte in hex
            // One unreadable digital value makes the whole result empty, so a count check fails
            // rather than passing on partial data.
            if (!ok)
                return {};
        }
        // After the 16th name the block is complete and counting starts again.
        if (++at == names.size()) {
            readings << current;
            current = {};
            at = 0;
        }
    }
    return readings;
}

// The rows of a CSV file dtuctl wrote, checked for the mark, the header
// and CRLF line ends on the way; `times` gets each row's time.
bool csvReadings(const QString &path, QList<Logged> *rows, QList<QDateTime> *times, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = "cannot open " + path;
        return false;
    }
    QByteArray bytes = f.readAll();
    // The file must start with the UTF-8 byte order mark, which is removed before the text is
    // decoded.
    if (!bytes.startsWith("\xEF\xBB\xBF")) {
        *why = "no UTF-8 byte order mark";
        return false;
    }
    bytes.remove(0, 3);
    // Every '\n' must come in a "\r\n" and the file must end with one. For example, "a\r\nb\n" has
    // two '\n' but only one "\r\n", so it is refused.
    if (!bytes.endsWith("\r\n") || bytes.count('\n') != bytes.count("\r\n")) {
        *why = "line ends are not CRLF";
        return false;
    }
    // Splitting after the final CRLF leaves an empty last piece, which is dropped.
    QStringList lines = QString::fromUtf8(bytes).split("\r\n");
    lines.removeLast();
    // value(0) returns an empty string for a file with no lines, so that case fails as a bad
    // header.
    if (lines.value(0) != QStringLiteral("时间,AIN0,AIN1,AIN2,AIN3,AIN4,AIN5,AIN6,AIN7,DI1,DI2,DI3,DI4,DO1,DO2,DO3,DO4")) {
        *why = "header " + lines.value(0);
        return false;
    }
    for (const QString &line : lines.mid(1)) {
        const QStringList fields = line.split(',');
        // The time column has milliseconds. split always returns at least one field, so fields[0]
        // exists even for an empty line.
        const QDateTime time = QDateTime::fromString(fields[0], "yyyy-MM-dd HH:mm:ss.zzz");
        if (fields.size() != 17 || !time.isValid()) {
            *why = "row " + line;
            return false;
        }
        // Fields 1 to 8 are the analogue texts; fields 9 to 16 are the digital values, written in
        // decimal here, unlike the hex in the log.
        Logged row{fields.mid(1, 8), {}};
        for (const QString &field : fields.mid(9)) {
            bool ok = false;
            row.digital << field.toInt(&ok);
            if (!ok) {
                *why = "row " + line;
                return false;
            }
        }
        *rows << row;
        *times << time;
    }
    return true;
}

} // namespace

// A four-read series must print four whole blocks, and the CSV must hold the same values in time
// order.
void TestDtuctl::rtuReadSeriesMatchesLog()
{
    // The simulator's inputs drift, so each read has values of its own.
    Simulator sim({});
    QVERIFY(!sim.address.isEmpty());
    QTemporaryDir dir;
    // The file name is not ASCII, so writing to it is covered too.
    const QString csv = dir.filePath(QStringLiteral("读数.csv"));
    const int reads = 4;
    const Run r = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "rtu", "read", "--repeat",
                          QString::number(reads), "--interval", "100", "--csv", csv});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QList<Logged> logged = loggedReadings(r.out);
    QCOMPARE(logged.size(), reads);
    // Nothing printed but the reads' lines.
    QCOMPARE(r.out.count('\n'), reads * 16);
    QList<Logged> rows;
    QList<QDateTime> times;
    QString why;
    QVERIFY2(csvReadings(csv, &rows, &times, &why), qPrintable(why));
    // Each CSV row must match its printed block, text for text.
    QCOMPARE(rows, logged);
    // Row times must never go backwards.
    QVERIFY(std::is_sorted(times.begin(), times.end()));
}

namespace {

// What the device played by the test does with one read request.
enum class Answer { Block, Silence, Exception, BadCrc, OtherSlave };

// Appends the Modbus CRC bytes of body, as hex::modbusCrcBytes gives them.
QByteArray withCrc(const QByteArray &body)
{
    return body + hex::modbusCrcBytes(body);
}

// The k-th block the played device sends: values of its own for every read,
// with ties, negatives and bytes beyond 0 and 1 among them.
struct Block
{
    float ain[8];
    quint8 di[4];
    quint8 dout[4];

    // AIN n is pattern[n] plus k×(n+1); for k=2, n=1 that is -2.0+4 = 2.0. DI values alternate
    // with k. DO4 is always 0x02 and the other outputs alternate, so for k=0 DI is 0,1,0,1 and DO
    // is 1,0,1,2.
    explicit Block(int k)
    {
        const float pattern[8] = {0.0625f, -2.0f, 25.0f, 0.1875f, 1e4f, -0.0004f, 19.75f, 7.5f};
        for (int n = 0; n < 8; ++n)
            ain[n] = pattern[n] + float(k * (n + 1));
        for (int i = 0; i < 4; ++i) {
            di[i] = quint8((k + i) % 2);
            dout[i] = quint8(i == 3 ? 0x02 : (k + i + 1) % 2);
        }
    }
    // Slave address, function 3, then byte count 48: 8 floats of 4 bytes plus 8 words of 2 bytes.
    // Each float goes high word first, and each DI or DO byte takes a whole word.
    QByteArray reply(int slave = 1) const
    {
        QByteArray f;
        f += char(slave);
        f += char(0x03);
        f += char(48);
        for (float v : ain) {
            quint32 bits;
            // memcpy takes the float's bit pattern into an integer so it can be split into words.
            std::memcpy(&bits, &v, sizeof bits);
            f += hex::wordToBytes(quint16(bits >> 16));
            f += hex::wordToBytes(quint16(bits & 0xFFFF));
        }
        for (quint8 b : di)
            f += hex::wordToBytes(b);
        for (quint8 b : dout)
            f += hex::wordToBytes(b);
        return withCrc(f);
    }
};

} // namespace

// Lets QList<Answer> serve as a test data column.
Q_DECLARE_METATYPE(QList<Answer>)

void TestDtuctl::rtuReadSeriesOutcomes_data()
{
    // reads is the --repeat count; answers holds one Answer per request the test expects.
    QTest::addColumn<int>("reads");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("failureLines");
    QTest::addColumn<QString>("summary");
    using A = Answer;
    QTest::newRow("every read answered") << 3 << QList<Answer>{A::Block, A::Block, A::Block} << 0 << QStringList{}
                                         << QString();
    // One silent read among three: a failure line on stdout, the summary on stderr, exit 1.
    QTest::newRow("one read unanswered") << 3 << QList<Answer>{A::Block, A::Silence, A::Block} << 1
                                         << QStringList{QStringLiteral("RTU读取失败，设备无响应！")}
                                         << QStringLiteral("3 次读取中 1 次失败");
    // An exception reply with code 02, a bad CRC and a reply from slave 2 each fail with their own
    // line; only the second read is a value.
    QTest::newRow("exception, bad CRC, another slave")
        << 4 << QList<Answer>{A::Exception, A::Block, A::BadCrc, A::OtherSlave} << 1
        << QStringList{QStringLiteral("RTU读取失败，异常应答：非法数据地址（异常码02）"),
                       QStringLiteral("RTU读取失败，CRC校验失败！"), QStringLiteral("RTU读取失败，应答来自子站2")}
        << QStringLiteral("4 次读取中 3 次失败");
    // A single read reports its failure but no series summary.
    QTest::newRow("one read, unanswered") << 1 << QList<Answer>{A::Silence} << 1
                                          << QStringList{QStringLiteral("RTU读取失败，设备无响应！")} << QString();
}

void TestDtuctl::rtuReadSeriesOutcomes()
{
    QFETCH(int, reads);
    QFETCH(QList<Answer>, answers);
    QFETCH(int, exitCode);
    QFETCH(QStringList, failureLines);
    QFETCH(QString, summary);
    // The test plays the device on one end of a pseudo-terminal pair, and dtuctl opens the other
    // end.
    PtyPair device;
    QVERIFY(device.isValid());
    QTemporaryDir dir;
    const QString csv = dir.filePath("series.csv");
    // Started directly, not through dtuctl(), because the test must answer each request while the
    // process runs.
    QProcess p;
    p.start(QStringLiteral(DTUCTL_PATH), {"--port", device.slavePath(), "--script", kExamples + "/script.js", "rtu",
                                          "read", "--repeat", QString::number(reads), "--interval", "0", "--csv", csv});
    QList<Block> sent;
    for (int k = 0; k < answers.size(); ++k) {
        // Each request must be the 8-byte read request for slave 1, arriving within 10 s.
        QCOMPARE(device.read(8, 10000), modbusframe::readRequest(1));
        // A Block is built for every k, answered or not, so values depend on the read's index, not
        // on how many reads were answered.
        const Block block(k);
        switch (answers[k]) {
        case Answer::Block:
            device.write(block.reply());
            sent << block;
            break;
        case Answer::Silence:
            break;
        case Answer::Exception:
            // Slave 1, function 3 with its top bit set, exception code 02.
            device.write(withCrc(QByteArray::fromHex("018302")));
            break;
        case Answer::BadCrc: {
            QByteArray bytes = block.reply();
            // Flipping the low bit of the last CRC byte breaks the CRC but leaves the length and
            // data as they were.
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
            device.write(bytes);
            break;
        }
        case Answer::OtherSlave:
            // A well-formed reply, but from slave 2.
            device.write(block.reply(2));
            break;
        }
    }
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    // No read beyond those asked for.
    QVERIFY(device.read(1, 100).isEmpty());

    // Only good reads are logged as values, each once, and each is a row.
    const QList<Logged> logged = loggedReadings(out);
    // Only answered reads appear as printed blocks.
    QCOMPARE(logged.size(), sent.size());
    QList<Logged> rows;
    QList<QDateTime> times;
    QString why;
    QVERIFY2(csvReadings(csv, &rows, &times, &why), qPrintable(why));
    QCOMPARE(rows, logged);
    // ... and the rows hold what the device sent, in the order it was sent.
    for (int k = 0; k < sent.size(); ++k) {
        // Values are printed with three decimals, e.g. "21.500", so rounding is off by at most
        // 0.0005; 1e-9 allows for double error. For example, -0.0004 shown as zero is off by
        // 0.0004, which passes.
        for (int n = 0; n < 8; ++n)
            QVERIFY2(qAbs(rows[k].analogue[n].toDouble() - sent[k].ain[n]) <= 0.0005 + 1e-9,
                     qPrintable(QStringLiteral("row %1 AIN%2 %3").arg(k).arg(n).arg(rows[k].analogue[n])));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows[k].digital[i], int(sent[k].di[i]));
            QCOMPARE(rows[k].digital[4 + i], int(sent[k].dout[i]));
        }
    }
    // Each failure message must be a whole stdout line of its own.
    for (const QString &line : failureLines)
        QVERIFY2(out.split('\n').contains(line), qPrintable(out));
    // Without an expected summary, stderr must not contain the summary text at all.
    if (summary.isEmpty())
        QVERIFY2(!err.contains(QStringLiteral("次读取中")), qPrintable(err));
    else
        QVERIFY2(err.contains(summary), qPrintable(err));
}

void TestDtuctl::rtuReadSeriesKeepsRowsWhenLineGoes()
{
    // The simulator drops the line halfway into its third reply (a process
    // of its own, so the line really goes: the test's pseudo-terminals are
    // inherited by dtuctl and would keep it up).
    Simulator sim({"--hang-up", "3"});
    QVERIFY(!sim.address.isEmpty());
    QTemporaryDir dir;
    const QString csv = dir.filePath("series.csv");
    const Run r = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "rtu", "read", "--repeat", "5",
                          "--interval", "0", "--csv", csv});
    // Losing the line ends the series with channel error 3 even after good reads.
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(QStringLiteral("5 次读取中 1 次失败，2 次未读取")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("通道在命令执行中断开")), qPrintable(r.err));
    const QList<Logged> logged = loggedReadings(r.out);
    QCOMPARE(logged.size(), 2);
    QList<Logged> rows;
    QList<QDateTime> times;
    QString why;
    QVERIFY2(csvReadings(csv, &rows, &times, &why), qPrintable(why));
    // The CSV keeps the two rows written before the line went.
    QCOMPARE(rows, logged);
}

void TestDtuctl::rtuReadSeriesBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // "@csv" stands for a file that holds an earlier series.
    const QStringList read{"rtu", "read", "--csv", "@csv"};
    // Limits and malformed values for --repeat and --interval; the message names the flag or the
    // limit, and 1000001 and 3600001 are each one past the limit named.
    QTest::newRow("no reads") << read + QStringList{"--repeat", "0"} << "--repeat";
    QTest::newRow("more reads than the limit") << read + QStringList{"--repeat", "1000001"} << "1000000";
    QTest::newRow("reads not a number") << read + QStringList{"--repeat", "3x"} << "--repeat";
    QTest::newRow("negative interval") << read + QStringList{"--repeat", "2", "--interval", "-1"} << "--interval";
    QTest::newRow("interval over an hour") << read + QStringList{"--interval", "3600001"} << "3600000";
    QTest::newRow("interval with a unit") << read + QStringList{"--interval", "1s"} << "--interval";
    // --interval, --csv and --repeat with commands that do not take them; each message names the
    // flag.
    QTest::newRow("interval for send") << QStringList{"--interval", "10", "send", "x"}
                                       << QStringLiteral("--interval 只用于 rtu read");
    QTest::newRow("csv for rtu set") << QStringList{"--csv", "@csv", "rtu", "set", "1", "on"}
                                     << QStringLiteral("--csv 只用于 rtu read");
    QTest::newRow("csv for status") << QStringList{"--csv", "@csv", "status"} << "--csv";
    QTest::newRow("repeat for rtu set") << QStringList{"--repeat", "2", "rtu", "set", "1", "on"}
                                        << QStringLiteral("--repeat 只用于 send 和 rtu read");
    // An empty --csv name is refused, naming the flag.
    QTest::newRow("csv without a name") << QStringList{"rtu", "read", "--csv", ""} << "--csv";
    // A CSV in a folder that does not exist is refused, not made; the message names the path.
    QTest::newRow("csv in a missing folder") << QStringList{"rtu", "read", "--csv", "@dir/missing/x.csv"}
                                             << "missing/x.csv";
    // A folder given as the CSV cannot be written and is refused as such.
    QTest::newRow("csv is a folder") << QStringList{"rtu", "read", "--repeat", "2", "--csv", "@dir"}
                                     << QStringLiteral("无法写入文件");
}

void TestDtuctl::rtuReadSeriesBadOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // A pseudo-terminal with nobody answering, so any byte dtuctl sent would show up on it.
    PtyPair device;
    QVERIFY(device.isValid());
    QTemporaryDir dir;
    const QString csv = dir.filePath("earlier.csv");
    // Known bytes in an existing file; after a refused run they must be unchanged, so options are
    // checked before the CSV is opened for writing.
    const QByteArray earlier("an earlier series\r\n");
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    }
    // Replaces the markers anywhere inside the strings, so "@dir/missing/x.csv" becomes a path
    // under the temporary folder.
    args.replaceInStrings("@csv", csv).replaceInStrings("@dir", dir.path());
    const Run r = dtuctl(QStringList{"--port", device.slavePath(), "--script", kExamples + "/script.js"} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // No byte reached the device.
    QVERIFY(device.read(1, 100).isEmpty()); // nothing sent
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The earlier file is byte for byte what it was.
    QCOMPARE(f.readAll(), earlier);
}

// The command line against slaves we did not write, behind the relay: the
// relay runs in this process, so the run is waited for with events going.
void TestDtuctl::rtuAgainstRealSlaves_data()
{
    // delayMs, paceBaud and trailing go into peer.faults; slaveOptions go to the slave program.
    // outLines must each be a whole stdout line.
    QTest::addColumn<int>("slave");
    QTest::addColumn<QStringList>("slaveOptions");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("paceBaud");
    QTest::addColumn<QByteArray>("trailing");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outLines"); // lines stdout must hold
    QTest::addColumn<QString>("err");          // text stderr must hold
    // Every row runs against each slave kind ModbusPeer offers, and the kind's name prefixes the
    // data tag.
    for (const ModbusPeer::Slave slave : {ModbusPeer::Slave::Libmodbus, ModbusPeer::Slave::Pymodbus}) {
        const QByteArray name = ModbusPeer::name(slave).toUtf8();
        // Three reads with no pause, used by the two late-answer rows.
        const QStringList series{"rtu", "read", "--repeat", "3", "--interval", "0"};
        // Half a window (411 ms: the line time and a turnaround of 400)
        // after the window: each answer is late, none is shown, the series
        // goes on.
        QTest::addRow("%s: late answers, series", name.constData())
            << int(slave) << QStringList() << 616 << 0 << QByteArray() << QStringList{"--reply-timeout", "400"} + series
            << 1 << QStringList() << QStringLiteral("3 次读取中 3 次失败（其中 3 次应答迟到）");
        // A turnaround that waits: each read shows its own answer (AIN5
        // counts the slave's reads).
        QTest::addRow("%s: late answers, turnaround set", name.constData())
            << int(slave) << QStringList() << 616 << 0 << QByteArray() << QStringList{"--reply-timeout", "900"} + series
            << 0 << QStringList{"AI5=1.000", "AI5=2.000", "AI5=3.000"} << QString();
        // The peer is paced at 1200 baud and dtuctl is told the same speed, so both read and set
        // work at the slower rate.
        QTest::addRow("%s: 1200 baud read", name.constData())
            << int(slave) << QStringList() << 0 << 1200 << QByteArray() << QStringList{"--baud", "1200", "rtu", "read"}
            << 0 << QStringList{"AI2=25.000", "DO3=02"} << QString();
        QTest::addRow("%s: 1200 baud set", name.constData())
            << int(slave) << QStringList() << 0 << 1200 << QByteArray()
            << QStringList{"--baud", "1200", "rtu", "set", "2", "on"} << 0 << QStringList{"DO2设置成功"} << QString();
        // One extra zero byte after the reply: the read still succeeds, and a line reports the
        // extra byte was ignored.
        QTest::addRow("%s: one trailing 00", name.constData())
            << int(slave) << QStringList() << 0 << 0 << QByteArray(1, '\0') << QStringList{"rtu", "read"} << 0
            << QStringList{"AI2=25.000", "RTU应答之后多出1字节，已忽略"} << QString();
        // The slave answers with exception 2, and the message names it; the run is a device
        // failure.
        QTest::addRow("%s: exception named", name.constData())
            << int(slave) << QStringList{"--exception", "2"} << 0 << 0 << QByteArray() << QStringList{"rtu", "read"}
            << 1 << QStringList{"RTU读取失败，异常应答：非法数据地址（异常码02）"} << QString();
        // The slave refuses writes with exception 04, named in the set's failure line.
        QTest::addRow("%s: write refused", name.constData())
            << int(slave) << QStringList{"--refuse-writes"} << 0 << 0 << QByteArray()
            << QStringList{"rtu", "set", "1", "off"} << 1 << QStringList{"DO1设置失败，异常应答：从站设备故障（异常码04）"}
            << QString();
        // Identical to a plain read, except that this data tag makes the test run through a link
        // named m1 in the working folder.
        QTest::addRow("%s: port named from the working folder", name.constData())
            << int(slave) << QStringList() << 0 << 0 << QByteArray() << QStringList{"rtu", "read"} << 0
            << QStringList{"AI2=25.000"} << QString();
    }
}

void TestDtuctl::rtuAgainstRealSlaves()
{
    QFETCH(int, slave);
    QFETCH(QStringList, slaveOptions);
    QFETCH(int, delayMs);
    QFETCH(int, paceBaud);
    QFETCH(QByteArray, trailing);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outLines);
    QFETCH(QString, err);
    // Faults are set before start so the peer has them from the first request.
    ModbusPeer peer;
    peer.faults.delayMs = delayMs;
    peer.faults.paceBaud = paceBaud;
    peer.faults.trailing = trailing;
    QVERIFY2(peer.start(ModbusPeer::Slave(slave), slaveOptions), "the slave did not start");
    // No device script in the working folder: Modbus needs none. The port
    // is named by a link there ("m1"), or by its full path.
    QTemporaryDir dir;
    // The data tag decides whether the port is named by the link or by its full path.
    const bool linked = QString::fromUtf8(QTest::currentDataTag()).contains("working folder");
    // The link is made only when linked; otherwise the check passes at once.
    QVERIFY(!linked || QFile::link(peer.port(), dir.filePath("m1")));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(DTUCTL_PATH), QStringList{"--port", linked ? QStringLiteral("m1") : peer.port()} + args);
    // Fails if dtuctl is still running after 30 s.
    QVERIFY(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString errText = QString::fromUtf8(p.readAllStandardError());
    // Both exit status and code must match; on a mismatch all output is printed.
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == exitCode, qPrintable(out + errText));
    const QStringList lines = out.split('\n');
    for (const QString &line : outLines)
        QVERIFY2(lines.contains(line), qPrintable(out));
    // Shown values are in order: no answer shown twice or for another read.
    const QRegularExpression counted("^AI5=");
    // For rows that expect AI5 lines, the printed AI5 lines must be exactly those, in order; the
    // turnaround row needs 1.000, 2.000, 3.000, so a repeated or skipped answer fails.
    if (!outLines.filter(counted).isEmpty())
        QCOMPARE(lines.filter(counted), outLines.filter(counted));
    // A failed run must print no values at all, not even AI0.
    if (exitCode != 0)
        QVERIFY2(!out.contains("AI0="), qPrintable(out));
    if (!err.isEmpty())
        QVERIFY2(errText.contains(err), qPrintable(errText));
    // A read never writes.
    if (args.contains("read"))
        QCOMPARE(peer.writesSent(), 0);
}

// The tests run without a GUI application; the event loop still drives QProcess and qWaitFor.
QTEST_GUILESS_MAIN(TestDtuctl)
#include "tst_dtuctl.moc"
