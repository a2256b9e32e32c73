// dtuctl provision as a production line runs it: many simulated devices at
// once, faults among them, bad input caught before any byte, the record of
// every unit in SQLite and in PostgreSQL, and the station that waits for
// ports to appear.
#include "link/GbkText.h"
#include "params/ParameterIo.h"
#include "provision/ProvisionRecords.h"
#include "provision/ProvisionReport.h"
#include "provision/Provisioning.h"
#include "provision/ProvisionStation.h"
#include "session/Session.h"

#include "Processes.h"
#include "PtyPair.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include <sys/stat.h>

namespace {

const QString kAccess = QStringLiteral("kerbolitan");

// The values a device leaves the factory with: not those of the file.
QString writeFactoryFile(const QString &dir)
{
    QFile in(kExamples + "/wl260.txt");
    in.open(QIODevice::ReadOnly);
    QByteArray text = in.readAll();
    for (const auto &[from, to] : {std::pair{"HEX:C0A80164", "HEX:0A000001"}, std::pair{"HEX:1F90", "HEX:0050"},
                                   std::pair{"HEX:434D4E455400", "HEX:4E4F4E4500"},
                                   std::pair{"HEX:574C32363030303031", "HEX:4641435430"}})
        text.replace(from, to);
    QFile::copy(kExamples + "/wl260-io.txt", QDir(dir).filePath("wl260-io.txt")); // named by the file
    const QString path = QDir(dir).filePath("factory.txt");
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    return path;
}

// Number -> hex value of each numbered row of the sample device's file.
QHash<QString, QString> fileValues()
{
    Session s;
    QString error;
    s.loadScriptFile(kExamples + "/script.js", &error);
    s.files().load(kExamples + "/wl260.txt");
    QHash<QString, QString> values;
    for (int i = 0; i < s.lists().main.size(); ++i)
        if (!s.lists().main.row(i).isHeader())
            values.insert(s.lists().main.row(i).number, s.lists().main.row(i).hexValue);
    return values;
}

// Number -> (value text, hex value) as `dtuctl read` reads the device.
QHash<QString, QStringList> readBack(const QString &port)
{
    const Run r = dtuctl({"--port", port, "--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt",
                          "--reply-timeout", "1000", "read"});
    QHash<QString, QStringList> rows;
    for (const QString &line : r.out.split('\n')) {
        const QStringList f = line.split('\t');
        if (f.size() == 4)
            rows.insert(f[0], {f[2], f[3]});
    }
    return rows;
}

QStringList provisionArgs(const QString &dir, const QStringList &more)
{
    return QStringList{"provision", "--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt",
                       "--reply-timeout", "500", "--record", QDir(dir).filePath("records.sqlite"), "--journal",
                       QDir(dir).filePath("journal.sqlite")}
           + more;
}

// The rows of a record store: IMEI, result, step each.
QList<QStringList> storedUnits(const QString &driver, const std::function<void(QSqlDatabase &)> &setUp)
{
    QList<QStringList> units;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, QStringLiteral("check"));
        setUp(db);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT imei, result, step FROM units ORDER BY id"));
            while (q.next())
                units.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return units;
}

// A private PostgreSQL server for one test, stopped at the end.
struct PgServer
{
    QTemporaryDir dir;
    int port = 55000 + int(QCoreApplication::applicationPid() % 5000);
    bool started = false;

    static bool script(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(DTU_SOURCE_DIR "/tests/pg-server.sh"), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning("%s", p.readAllStandardError().constData());
            return false;
        }
        return true;
    }
    bool start()
    {
        // The server runs as its own user: it must reach its folder.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        return started = script({"start", dir.filePath("srv"), QString::number(port)});
    }
    bool stop() { return script({"stop", dir.filePath("srv")}); }
    bool resume() { return script({"resume", dir.filePath("srv"), QString::number(port)}); }
    // The server stops answering, its connections left open (a hung host).
    bool freeze() { return script({"freeze", dir.filePath("srv")}); }
    bool thaw() { return script({"thaw", dir.filePath("srv")}); }
    QString url() const { return QStringLiteral("postgresql://provision@127.0.0.1:%1/provision").arg(port); }
    void setUp(QSqlDatabase &db) const
    {
        db.setHostName("127.0.0.1");
        db.setPort(port);
        db.setUserName("provision");
        db.setDatabaseName("provision");
    }
    ~PgServer()
    {
        if (started)
            thaw() && stop();
    }
};

QString imeiOf(int i)
{
    return QStringLiteral("86000000000000%1").arg(i);
}

// `count` units (IMEIs imeiOf(0), imeiOf(1), ...) answering from the factory
// file, with `more` simulator options each; their ports in `ports`. False
// when one did not start.
bool plugInUnits(const QString &dir, const QString &factory, int count, const QStringList &more,
                 std::vector<std::unique_ptr<Simulator>> *sims, QStringList *ports)
{
    for (int i = 0; i < count; ++i) {
        sims->push_back(std::make_unique<Simulator>(
            dir, QStringList{"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei", imeiOf(i)}
                     + more));
        if (sims->back()->address.isEmpty())
            return false;
        *ports << sims->back()->address;
    }
    return true;
}

// Another program holds an SQLite file's write lock until `locker` is killed.
bool lockSqliteFile(QProcess &locker, const QString &file)
{
    locker.start("python3", {"-c", "import sqlite3,sys,time\n"
                                   "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                   "c.execute('BEGIN EXCLUSIVE')\nprint('locked',flush=True)\ntime.sleep(60)",
                             file});
    return locker.waitForReadyRead(10000);
}

// The kinds of record store a test runs against: column "store".
void storeKinds()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("SQLite") << QStringLiteral("sqlite");
    QTest::newRow("PostgreSQL") << QStringLiteral("postgresql");
}

} // namespace

class TestProvision : public QObject
{
    Q_OBJECT
private slots:
    void eightDevicesAtOnce_data();
    void eightDevicesAtOnce();
    void badInputSendsNothing_data();
    void badInputSendsNothing();
    void serialTableAsSpreadsheetsSaveIt_data();
    void serialTableAsSpreadsheetsSaveIt();
    void reportNeverOverwritesAnInput_data();
    void reportNeverOverwritesAnInput();
    void watchTakesPortsAsTheyCome();
    void portGoneBehindItsLinkIsGone();
    void deviceVanishingMidWriteLeavesTheOthers();
    void deviceTextsKeepLinesWhole();
    void failedUnitNamesTheRow_data();
    void failedUnitNamesTheRow();
    void identityIsTheDevicesOwn_data();
    void identityIsTheDevicesOwn();
    void longAnswerIsQuotedByItsStart();
    void silenceIsNotGivenAnEarlierAnswer_data();
    void silenceIsNotGivenAnEarlierAnswer();
    void deviceDroppingTheConnectionIsNamed();
    void reportCellsOpenAsText_data();
    void reportCellsOpenAsText();
    void storeThatGoesAwayLosesNoUnit_data();
    void storeThatGoesAwayLosesNoUnit();
    void storeAwayAtTheEndNamesTheUnits_data();
    void storeAwayAtTheEndNamesTheUnits();
    void hungStoreAtTheEndHoldsNothingUp();
    void fileRemovedInTheMiddleOfAShift_data();
    void fileRemovedInTheMiddleOfAShift();
    void shiftWritesTheFilesItChecked();
    void serialNumberGoesToOneUnit_data();
    void serialNumberGoesToOneUnit();
    void stationsStartingTogetherMakeOneStore_data();
    void stationsStartingTogetherMakeOneStore();
    void storesThatAreNotOursAreRefused_data();
    void storesThatAreNotOursAreRefused();
    void recordsKeepEveryFieldInItsColumn();
    void relativePortInTableMatchesAsGiven();
    void portBlinkingDuringItsUnitIsNoNewUnit();
    void interruptedRunRecordsItsUnits();
    void journalThatCannotBeWrittenFailsTheRun();
    void storeRefusingOneUnitNamesIt();
    void stationsNeverShareASerialNumber_data();
    void stationsNeverShareASerialNumber();
    void claimsInAnyOrderEndWithOneOwnerEach();
    void killedRunLeavesATrace();
    void oneDeviceOneSession();
    void silentUnitIsToldWithinTheIdentityWait();
    void reportNamesTheSerialTheUnitHolds_data();
    void reportNamesTheSerialTheUnitHolds();
    void storeThatLostRecordsGetsThemAgain_data();
    void storeThatLostRecordsGetsThemAgain();
};

void TestProvision::eightDevicesAtOnce_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("SQLite") << QStringLiteral("sqlite");
    QTest::newRow("PostgreSQL") << QStringLiteral("postgresql");
}

void TestProvision::eightDevicesAtOnce()
{
    QFETCH(QString, store);
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    QString record = dir.filePath("records.sqlite");
    PgServer pg;
    if (store == QLatin1String("postgresql")) {
        QVERIFY(pg.start());
        record = pg.url();
    }

    // Five good devices and three with faults, each with its IMEI.
    const QStringList faults{{}, {}, {}, {}, {}, "--silent", "--refuse-writes", "--bad-checksum"};
    std::vector<std::unique_ptr<Simulator>> sims;
    QString serials = QStringLiteral("IMEI,0091\n");
    for (int i = 0; i < 8; ++i) {
        QStringList args{"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei", imeiOf(i),
                         "--link", dir.filePath(QStringLiteral("ttyS%1").arg(i))};
        if (!faults[i].isEmpty())
            args << faults[i];
        sims.push_back(std::make_unique<Simulator>(dir.path(), args));
        QVERIFY2(!sims.back()->address.isEmpty(), sims.back()->process.readAllStandardError().constData());
        serials += QStringLiteral("%1,WL26000%2\n").arg(imeiOf(i)).arg(10 + i);
    }
    // As a spreadsheet saves it: UTF-8 with a byte order mark, CRLF.
    QFile csv(dir.filePath("serials.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("\xEF\xBB\xBF" + serials.replace("\n", "\r\n").toUtf8());
    csv.close();

    const Run r = dtuctl({"provision", "--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt",
                          "--reply-timeout", "500", "--set", "0034=120", "--serials", csv.fileName(), "--access-code",
                          kAccess, "--report", dir.filePath("report.json"), "--record", record, "--station", "line-1",
                          "--journal", dir.filePath("journal.sqlite"),
                          dir.filePath("ttyS*")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));

    // One line per device: PORT, IMEI, version, result, time, and for a
    // failure the step and the reason.
    QHash<QString, QStringList> lines;
    for (const QString &line : r.out.split('\n'))
        if (line.startsWith(dir.path()))
            lines.insert(line.section('\t', 0, 0), line.split('\t'));
    QCOMPARE(lines.size(), 8);
    const QHash<QString, QString> file = fileValues();
    for (int i = 0; i < 8; ++i) {
        const QString port = dir.filePath(QStringLiteral("ttyS%1").arg(i));
        const QStringList line = lines.value(port);
        QVERIFY2(line.size() >= 5, qPrintable(port));
        if (i < 5) {
            QCOMPARE(line[1], imeiOf(i));
            QCOMPARE(line[3], QStringLiteral("通过"));
            // The device holds every value of the file, the edit and its own serial number.
            const QHash<QString, QStringList> device = readBack(sims[i]->address);
            const QString serial = QStringLiteral("WL26000%1").arg(10 + i);
            for (auto it = file.cbegin(); it != file.cend(); ++it) {
                QString expected = it.value();
                if (it.key() == QLatin1String("0034"))
                    expected = QStringLiteral("HEX:0078");
                else if (it.key() == QLatin1String("0091"))
                    expected = QStringLiteral("HEX:") + QString::fromLatin1(gbk::encode(serial).toHex().toUpper());
                else if (it.key() == QLatin1String("004C"))
                    expected = QStringLiteral("HEX:")
                               + QString::fromLatin1(ParameterIo::registrationBytes(serial).toHex().toUpper());
                // A row the file leaves empty keeps the device's own (empty) value.
                QCOMPARE(device.value(it.key()).value(1), expected.isEmpty() ? QStringLiteral("HEX:") : expected);
            }
            QCOMPARE(device.value("0091").value(0), serial);
        } else {
            QCOMPARE(line[3], QStringLiteral("失败"));
        }
    }
    const QStringList silent = lines.value(dir.filePath("ttyS5"));
    QCOMPARE(silent[5], QStringLiteral("识别：DTU版本号读取失败"));
    const QStringList refused = lines.value(dir.filePath("ttyS6"));
    QCOMPARE(refused[1], imeiOf(6));
    QVERIFY2(refused[5].startsWith(QStringLiteral("写入：[参数设置失败]")) && refused[5].contains("00 F1"),
             qPrintable(refused[5]));
    const QStringList badSum = lines.value(dir.filePath("ttyS7"));
    QVERIFY2(badSum[5].startsWith(QStringLiteral("识别：")) && badSum[5].contains(QStringLiteral("设备应答 上行：")),
             qPrintable(badSum[5]));

    // The report says the same, with the failed rows of the refused device.
    QFile reportFile(dir.filePath("report.json"));
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QJsonArray devices = QJsonDocument::fromJson(reportFile.readAll()).object().value("devices").toArray();
    QCOMPARE(devices.size(), 8);
    for (const QJsonValue &v : devices) {
        const QJsonObject d = v.toObject();
        const QStringList line = lines.value(d.value("port").toString());
        QCOMPARE(d.value("imei").toString(), line[1] == QLatin1String("-") ? QString() : line[1]);
        QCOMPARE(d.value("result").toString(), line[3]);
        if (!d.value("passed").toBool())
            QCOMPARE(d.value("step").toString() + QStringLiteral("：") + d.value("reason").toString(), line[5]);
        if (d.value("port").toString().endsWith("ttyS6"))
            QVERIFY(d.value("failedRows").toArray().size() >= 14);
    }

    // The record store: one row per device, with its result.
    const QList<QStringList> units =
        store == QLatin1String("sqlite")
            ? storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(record); })
            : storedUnits("QPSQL", [&](QSqlDatabase &db) { pg.setUp(db); });
    QCOMPARE(units.size(), 8);
    for (int i = 0; i < 5; ++i)
        QVERIFY(units.contains(QStringList{imeiOf(i), QStringLiteral("通过"), QString()}));
    QVERIFY(units.contains(QStringList{imeiOf(6), QStringLiteral("失败"), QStringLiteral("写入")}));
    // The silent and the garbled device never told their IMEI.
    QCOMPARE(units.count(QStringList{QString(), QStringLiteral("失败"), QStringLiteral("识别")}), 2);
    // dtuctl records lists them, one unit per line.
    const Run listed = dtuctl({"records", "--record", record, "--imei", imeiOf(2)});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out.count('\n'), 1);
    QVERIFY(listed.out.contains(QStringLiteral("\tline-1\t")) && listed.out.contains(QStringLiteral("WL2600012")));
}

void TestProvision::badInputSendsNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("serials");
    QTest::addColumn<QString>("message");
    const QString csv = QStringLiteral("@csv");
    QTest::newRow("unreadable file") << QStringList{"--config", "/nonexistent/wl260.txt"} << QString()
                                     << QStringLiteral("/nonexistent/wl260.txt");
    QTest::newRow("unknown parameter in --set") << QStringList{"--set", "0999=1"} << QString()
                                                << QStringLiteral("没有参数 0999");
    QTest::newRow("value the editor refuses") << QStringList{"--set", "0034=abc"} << QString()
                                              << QStringLiteral("不接受");
    QTest::newRow("serial number without the access code")
        << QStringList{"--serials", csv} << QStringLiteral("IMEI,0091\n1,WL1\n") << QStringLiteral("--access-code");
    // The second code does not open the serial number: it would be left
    // out of the writing and still be recorded as given.
    QTest::newRow("serial number with the lower access code")
        << QStringList{"--serials", csv, "--access-code", "mavro"} << QStringLiteral("IMEI,0091\n1,WL1\n")
        << QStringLiteral("写入参数 0091 需要最高一级的授权码（--access-code）");
    QTest::newRow("--set serial number with the lower access code")
        << QStringList{"--set", "0091=WL1", "--access-code", "mavro"} << QString()
        << QStringLiteral("--set 写入参数 0091 需要最高一级的授权码");
    QTest::newRow("CSV row short of a column")
        << QStringList{"--serials", csv, "--access-code", kAccess} << QStringLiteral("IMEI,0091,0034\n1,WL1\n")
        << QStringLiteral("第2行：应有 3 列，实有 2 列");
    QTest::newRow("duplicate IMEI") << QStringList{"--serials", csv, "--access-code", kAccess}
                                    << QStringLiteral("IMEI,0091\n1,WL1\n2,WL2\n1,WL3\n")
                                    << QStringLiteral("第4行：1 重复（第2行已有）");
    QTest::newRow("one serial number for two units")
        << QStringList{"--serials", csv, "--access-code", kAccess} << QStringLiteral("IMEI,0091\n1,WL1\n2,WL2\n3,WL1\n")
        << QStringLiteral("第4行：序列号 WL1 重复（第2行已有）");
    QTest::newRow("one serial number written as text and as digits")
        << QStringList{"--serials", csv, "--access-code", kAccess}
        << QStringLiteral("IMEI,0091\n1,WLX1\n2,WLX2\n3,HEX:574C5831\n") << QStringLiteral("的序列号是同一个值（HEX:574C5831）");
    // Cells are read as written, or refused with line and column: never
    // mended into another serial number, never with a control character.
    QTest::newRow("quote inside an unquoted cell")
        << QStringList{"--serials", csv, "--access-code", kAccess} << QStringLiteral("IMEI,0091\n1,WL\"01\n")
        << QStringLiteral("第2行：第2列：不在引号中的字段里有引号");
    QTest::newRow("quote left open")
        << QStringList{"--serials", csv, "--access-code", kAccess} << QStringLiteral("IMEI,0091\n1,\"WL01\n")
        << QStringLiteral("第2行：第2列：引号没有结束");
    QTest::newRow("text after the closing quote")
        << QStringList{"--serials", csv, "--access-code", kAccess} << QStringLiteral("IMEI,0091\n1,\"WL\"01\n")
        << QStringLiteral("第2行：第2列：引号结束之后还有字符“0”");
    QTest::newRow("NUL inside a cell")
        << QStringList{"--serials", csv, "--access-code", kAccess} << QStringLiteral("IMEI,0091\n1,WL") + QChar(0) + QStringLiteral("01\n")
        << QStringLiteral("第2行：第2列：含有控制字符 U+0000");
    QTest::newRow("zero-width space inside a cell")
        << QStringList{"--serials", csv, "--access-code", kAccess}
        << QStringLiteral("IMEI,0091\n1,WL") + QChar(0x200B) + QStringLiteral("01\n")
        << QStringLiteral("第2行：第2列：含有不可见的格式字符 U+200b");
    // What a GBK byte without a character (0xFF) decodes to.
    QTest::newRow("private use character inside a cell")
        << QStringList{"--serials", csv, "--access-code", kAccess}
        << QStringLiteral("IMEI,0091\n1,WL") + QChar(0xF8F5) + QStringLiteral("01\n")
        << QStringLiteral("第2行：第2列：含有无法识别的字节");
    QTest::newRow("first column neither IMEI nor PORT")
        << QStringList{"--serials", csv} << QStringLiteral("SN,0091\n1,WL1\n") << QStringLiteral("IMEI 或 PORT");
    QTest::newRow("unreachable record store")
        << QStringList{"--record", "postgresql://nobody@127.0.0.1:1/none"} << QString() << QStringLiteral("记录库");
    QTest::newRow("record store that cannot be written")
        << QStringList{"--record", "/nonexistent/dir/records.sqlite"} << QString() << QStringLiteral("记录库");
    QTest::newRow("port that does not exist") << QStringList{"/nonexistent/ttyDTU"} << QString()
                                              << QStringLiteral("没有与“/nonexistent/ttyDTU”相符的串口");
    QTest::newRow("report that cannot be written")
        << QStringList{"--report", "/nonexistent/dir/report.csv"} << QString() << QStringLiteral("无法写入文件");
    // Inputs that are no regular files: refused at once, never read into
    // memory without end, never waited on.
    QTest::newRow("parameter file that never ends") << QStringList{"--config", "/dev/zero"} << QString()
                                                    << QStringLiteral("/dev/zero：不是普通文件");
    QTest::newRow("serial table that never ends") << QStringList{"--serials", "/dev/zero"} << QString()
                                                  << QStringLiteral("/dev/zero：不是普通文件");
    QTest::newRow("script that never ends") << QStringList{"--script", "/dev/zero"} << QString()
                                            << QStringLiteral("/dev/zero：不是普通文件");
    QTest::newRow("parameter file that is a pipe") << QStringList{"--config", "@fifo"} << QString()
                                                   << QStringLiteral("不是普通文件");
    QTest::newRow("parameter file that is a folder") << QStringList{"--config", "/tmp"} << QString()
                                                     << QStringLiteral("/tmp：不是普通文件");
}

void TestProvision::badInputSendsNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, serials);
    QFETCH(QString, message);
    QTemporaryDir dir;
    if (!serials.isEmpty()) {
        QFile csv(dir.filePath("serials.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(serials.toUtf8());
        args.replaceInStrings(QStringLiteral("@csv"), csv.fileName());
    }
    // A pipe nobody writes to: opening it to read would wait for ever.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600) == 0);
    args.replaceInStrings(QStringLiteral("@fifo"), dir.filePath("fifo"));
    // Devices played by the test: whatever reaches them is seen.
    PtyPair first, second;
    QStringList all = provisionArgs(dir.path(), args);
    // A --config or --record given by the case replaces the usual one (the last one counts).
    all << first.slavePath() << second.slavePath();
    const Run r = dtuctl(all);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The reason alone: no warning of the libraries underneath.
    static const QRegularExpression libraryWarning(QStringLiteral("\\bQ[A-Z]\\w+::"));
    QVERIFY2(!r.err.contains(libraryWarning), qPrintable(r.err));
    QCOMPARE(first.readAvailable(), QByteArray());
    QCOMPARE(second.readAvailable(), QByteArray());
    QVERIFY(r.out.isEmpty());
}

// A serial table as spreadsheets save it: UTF-8 with or without a byte
// order mark, GBK, UTF-16 ("Unicode text"), lines ending in LF, CR LF or CR.
void TestProvision::serialTableAsSpreadsheetsSaveIt_data()
{
    QTest::addColumn<QByteArray>("file");
    const QString table = QStringLiteral("IMEI,0091,0035\n861,WL1,站一\n862,WL2,站二\n");
    auto withEnds = [&](const char *end) { return QString(table).replace(QLatin1Char('\n'), QLatin1String(end)); };
    QTest::newRow("UTF-8, LF") << table.toUtf8();
    QTest::newRow("UTF-8 with mark, CR LF") << "\xEF\xBB\xBF" + withEnds("\r\n").toUtf8();
    QTest::newRow("GBK, CR alone") << gbk::encode(withEnds("\r"));
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (const QChar c : withEnds("\r\n")) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    QTest::newRow("UTF-16 little-endian") << le;
    QTest::newRow("UTF-16 big-endian") << be;
}

void TestProvision::serialTableAsSpreadsheetsSaveIt()
{
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    QFile csv(dir.filePath("serials.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(file);
    csv.close();
    ProvisionPlan plan;
    QString error;
    QVERIFY2(plan.loadUnits(csv.fileName(), &error), qPrintable(error));
    QCOMPARE(plan.unitNumbers, (QStringList{"0091", "0035"}));
    QCOMPARE(plan.unitValues.size(), 2);
    QCOMPARE(plan.unitValues.value("861"), (QStringList{"WL1", QStringLiteral("站一")}));
    QCOMPARE(plan.unitValues.value("862"), (QStringList{"WL2", QStringLiteral("站二")}));

    // A control character is named, never let loose on the terminal.
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("SN\x01\x1B[2J,0091\n1,WL1\n");
    csv.close();
    QVERIFY(!plan.loadUnits(csv.fileName(), &error));
    QVERIFY2(error.contains(QStringLiteral("第1行：第1列：含有控制字符 U+0001")), qPrintable(error));
    QVERIFY(!error.contains(QChar(0x1B)) && !error.contains(QChar(0x01)));
}

// The report is written first, as the run is checked: a report path that
// names one of the run's own files would have replaced it (the parameter
// file, a serial table, the record store with its units, the journal with
// the units it still owes the store).
void TestProvision::reportNeverOverwritesAnInput_data()
{
    QTest::addColumn<QString>("output"); // the option that names a file the run writes
    QTest::addColumn<QString>("input");  // the file it names
    QTest::addColumn<QString>("spelled"); // how it names it
    QTest::addColumn<QString>("what");
    QTest::newRow("parameter file") << "--report" << "wl260.txt" << "sub/../wl260.txt" << QStringLiteral("参数文件");
    QTest::newRow("interface file") << "--report" << "wl260-io.txt" << "wl260-io.txt" << QStringLiteral("接口参数文件");
    QTest::newRow("device script") << "--report" << "script.js" << "script.js" << QStringLiteral("设备脚本");
    QTest::newRow("serial table") << "--report" << "serials.csv" << "link-to-serials" << QStringLiteral("序列号表");
    QTest::newRow("record store") << "--report" << "records.sqlite" << "./records.sqlite" << QStringLiteral("记录库");
    QTest::newRow("journal") << "--report" << "journal.sqlite" << "journal.sqlite" << QStringLiteral("本机记录日志");
    // The journal is written too: never over the store it feeds, or an input.
    QTest::newRow("journal over the record store")
        << "--journal" << "records.sqlite" << "sub/../records.sqlite" << QStringLiteral("记录库");
    QTest::newRow("journal over the serial table")
        << "--journal" << "serials.csv" << "link-to-serials" << QStringLiteral("序列号表");
}

void TestProvision::reportNeverOverwritesAnInput()
{
    QFETCH(QString, output);
    QFETCH(QString, input);
    QFETCH(QString, spelled);
    QFETCH(QString, what);
    QTemporaryDir dir;
    QDir d(dir.path());
    QVERIFY(d.mkdir("sub"));
    for (const QString &name : {"wl260.txt", "wl260-io.txt", "script.js"})
        QVERIFY(QFile::copy(kExamples + "/" + name, d.filePath(name)));
    for (const QString &name : {"serials.csv", "records.sqlite", "journal.sqlite"}) {
        QFile f(d.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name == QLatin1String("serials.csv") ? "IMEI,0091\n1,WL1\n" : "kept");
    }
    QVERIFY(QFile::link(d.filePath("serials.csv"), d.filePath("link-to-serials")));
    QFile before(d.filePath(input));
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray kept = before.readAll();
    before.close();
    PtyPair device;
    QStringList args{"provision", "--script", d.filePath("script.js"), "--config", d.filePath("wl260.txt"),
                     "--serials", d.filePath("serials.csv"), "--access-code", kAccess, "--record",
                     d.filePath("records.sqlite"), "--journal", d.filePath("journal.sqlite")};
    if (output == "--report")
        args << "--report" << d.filePath(spelled);
    else
        args[args.indexOf("--journal") + 1] = d.filePath(spelled);
    const Run r = dtuctl(args << device.slavePath(), dir.path());
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(what), qPrintable(r.err));
    QVERIFY(before.open(QIODevice::ReadOnly));
    QCOMPARE(before.readAll(), kept);
    QCOMPARE(device.readAvailable(), QByteArray());
}

// A simulator or an adapter that goes may leave its link behind: a link to
// nothing is no port, whether the station watches it by its path or by a
// pattern. Were it still listed, the port would never go, and a unit that
// comes back on it would never be taken again.
void TestProvision::portGoneBehindItsLinkIsGone()
{
    QTemporaryDir dir;
    QDir d(dir.path());
    PtyPair live;
    QVERIFY(QFile::link(live.slavePath(), d.filePath("ttyL0")));
    QVERIFY(QFile::link(d.filePath("gone"), d.filePath("ttyL1")));
    const QStringList onlyLive{d.filePath("ttyL0")};
    QCOMPARE(ProvisionStation::expand({d.filePath("ttyL*")}), onlyLive);
    QCOMPARE(ProvisionStation::expand({d.filePath("ttyL0"), d.filePath("ttyL1")}), onlyLive);
}

void TestProvision::watchTakesPortsAsTheyCome()
{
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    const QString port = dir.filePath("ttyW0");
    QProcess station;
    station.start(QStringLiteral(DTUCTL_PATH), provisionArgs(dir.path(), {"--watch", dir.filePath("ttyW*")}));
    QVERIFY(station.waitForStarted());
    QString out;
    auto plugIn = [&](const QString &imei) {
        return std::make_unique<Simulator>(dir.path(), QStringList{"--script", kExamples + "/script.js", "--config",
                                                                   factory, "--pty", "--imei", imei, "--link", port});
    };
    // A device appears after the station started; then another unit on the
    // same port; then the first one again, which is not provisioned twice.
    for (const auto &[imei, result] : {std::pair{"861111111111111", "通过"}, std::pair{"862222222222222", "通过"},
                                       std::pair{"861111111111111", "跳过"}}) {
        const int before = int(out.count(QLatin1String(imei)));
        auto sim = plugIn(QLatin1String(imei));
        QVERIFY(!sim->address.isEmpty());
        QElapsedTimer t;
        t.start();
        while (out.count(QLatin1String(imei)) == before && t.elapsed() < 10000) {
            station.waitForReadyRead(100);
            out += QString::fromUtf8(station.readAllStandardOutput());
        }
        const QStringList seen = out.split('\n').filter(QLatin1String(imei));
        QVERIFY2(!seen.isEmpty(), qPrintable(out));
        const QString line = seen.last();
        QVERIFY2(line.split('\t').value(3) == QString::fromUtf8(result), qPrintable(out));
        sim.reset(); // unplugged
        QFile::remove(port);
        QTest::qWait(700); // the station sees the port gone
    }
    // A unit swapped behind a port that stays (a fixed adapter): the
    // station finds the other IMEI when it asks the port again.
    auto waitFor = [&](const QString &imei) {
        QElapsedTimer t;
        t.start();
        while (!out.contains(imei) && t.elapsed() < 15000) {
            station.waitForReadyRead(100);
            out += QString::fromUtf8(station.readAllStandardOutput());
        }
        return out.split('\n').filter(imei).value(0).split('\t').value(3);
    };
    Simulator first(dir.path(), {"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei",
                                 "863333333333333"});
    QVERIFY(QFile::link(first.address, port));
    QCOMPARE(waitFor("863333333333333"), QStringLiteral("通过"));
    Simulator second(dir.path(), {"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei",
                                  "864444444444444"});
    QVERIFY(QFile::link(second.address, port + ".new"));
    QVERIFY(::rename(QFile::encodeName(port + ".new").constData(), QFile::encodeName(port).constData()) == 0);
    QCOMPARE(waitFor("864444444444444"), QStringLiteral("通过"));

    station.terminate();
    QVERIFY(station.waitForFinished(10000));
    QCOMPARE(station.exitCode(), 0);
    const QList<QStringList> units =
        storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(dir.filePath("records.sqlite")); });
    QCOMPARE(units, (QList<QStringList>{{"861111111111111", "通过", ""},
                                        {"862222222222222", "通过", ""},
                                        {"861111111111111", "跳过", "识别"},
                                        {"863333333333333", "通过", ""},
                                        {"864444444444444", "通过", ""}}));
}

void TestProvision::deviceVanishingMidWriteLeavesTheOthers()
{
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    // The second device drops its line in the middle of its seventh reply:
    // after it was identified and read, during the writes.
    std::vector<std::unique_ptr<Simulator>> sims;
    for (int i = 0; i < 2; ++i) {
        QStringList args{"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei", imeiOf(i),
                         "--link", dir.filePath(QStringLiteral("ttyV%1").arg(i))};
        if (i == 1)
            args << "--hang-up" << "7";
        sims.push_back(std::make_unique<Simulator>(dir.path(), args));
        QVERIFY(!sims.back()->address.isEmpty());
    }
    // Ports given relative to the working folder.
    const Run r = dtuctl(provisionArgs(dir.path(), {"--report", dir.filePath("report.csv"), "./ttyV*"}), dir.path());
    QVERIFY2(r.out.startsWith(dir.filePath("ttyV")), qPrintable(r.out));
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.out.split('\n');
    const QStringList good = lines.filter(imeiOf(0)).value(0).split('\t');
    const QStringList gone = lines.filter(imeiOf(1)).value(0).split('\t');
    QCOMPARE(good.value(3), QStringLiteral("通过"));
    QCOMPARE(gone.value(3), QStringLiteral("失败"));
    QVERIFY2(gone.value(5).startsWith(QStringLiteral("写入：通道在操作中断开")), qPrintable(r.out));
    // The report (CSV for a spreadsheet) says the same.
    QFile report(dir.filePath("report.csv"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray csv = report.readAll();
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList rows = QString::fromUtf8(csv.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows.filter(imeiOf(1)).value(0).contains(QStringLiteral(",失败,写入,通道在操作中断开,")));
    QVERIFY(rows.filter(imeiOf(0)).value(0).contains(QStringLiteral(",通过,,,")));
}

// A device's IMEI reply with a tab and a line break in it: no IMEI, and the
// outcome line, the report and the record keep the reason quoting it
// escaped, so no line or field is split.
void TestProvision::deviceTextsKeepLinesWhole()
{
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    Simulator sim(dir.path(), {"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei",
                               QStringLiteral("8650\t1\r\n2")});
    QVERIFY(!sim.address.isEmpty());
    const QString report = dir.filePath("report.csv");
    const Run r = dtuctl(provisionArgs(dir.path(), {"--report", report, sim.address}));
    // No IMEI holds control characters: the unit fails, its reason quoting
    // them escaped.
    QCOMPARE(r.exitCode, 1);
    const QString escaped = QStringLiteral("8650\\x091\\x0d\\x0a2");
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].split('\t').value(5).endsWith(QStringLiteral("（%1）").arg(escaped)), qPrintable(lines[0]));
    QFile csv(report);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(csv.readAll());
    QVERIFY2(written.contains(escaped) && !written.contains('\t'), qPrintable(written));
    const QList<QStringList> stored = storedUnits("QSQLITE", [&](QSqlDatabase &db) {
        db.setDatabaseName(QDir(dir.path()).filePath("records.sqlite"));
    });
    QCOMPARE(stored, (QList<QStringList>{{QString(), QStringLiteral("失败"), QStringLiteral("识别")}}));
}


void TestProvision::failedUnitNamesTheRow_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<QString>("failedRow");
    QTest::addColumn<QString>("reason"); // how the reason begins
    const QString readBack = QStringLiteral("校验：");
    QTest::newRow("row left out of the read-back")
        << QStringList{"--omit", "0034"} << QStringLiteral("0034: 写入 HEX:0078，设备未报回") << readBack;
    // As a relay that bends the write and drops the row from the reply.
    QTest::newRow("row not kept and left out")
        << QStringList{"--unkept", "0034", "--omit", "0034"} << QStringLiteral("0034: 写入 HEX:0078，设备未报回")
        << readBack;
    // The value written comes last: a check that takes the last record
    // would pass it.
    QTest::newRow("row told two ways in the read-back")
        << QStringList{"--contradict", "0034"} << QStringLiteral("0034: 写入 HEX:0078，读回两个不同的值") << readBack;
    QTest::newRow("row acknowledged and not kept")
        << QStringList{"--unkept", "0032"} << QStringLiteral("0032: 写入 HEX:1F90，读回 HEX:0050") << readBack;
    // The rows written after it were acknowledged: the reason is still the
    // refused one, with its answer.
    QTest::newRow("row refused")
        << QStringList{"--refuse-write", "0031"} << QStringLiteral("0031: [参数设置失败]")
        << QStringLiteral("写入：[参数设置失败]；设备应答 上行：AA 55 00 05 01 00 F1 AB 3A");
}

void TestProvision::failedUnitNamesTheRow()
{
    QFETCH(QStringList, fault);
    QFETCH(QString, failedRow);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // A device that leaves the factory with other values than the file's.
    Simulator device(dir.path(), QStringList{"--script", kExamples + "/script.js", "--config",
                                             writeFactoryFile(dir.path()), "--pty"}
                                     + fault);
    QVERIFY(!device.address.isEmpty());
    const Run r = dtuctl(provisionArgs(dir.path(), {"--set", "0034=120", "--report", dir.filePath("report.json"),
                                                    device.address}));
    QCOMPARE(r.exitCode, 1);
    const QStringList line = r.out.section('\n', 0, 0).split('\t');
    QVERIFY2(line.size() == 6, qPrintable(r.out));
    QCOMPARE(line[3], QStringLiteral("失败"));
    QVERIFY2(line[5].startsWith(reason), qPrintable(line[5]));
    QVERIFY2(r.out.contains(QStringLiteral("\t") + failedRow + QStringLiteral("\n")), qPrintable(r.out));
    QCOMPARE(storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(dir.filePath("records.sqlite")); }),
             (QList<QStringList>{{QStringLiteral("865012045678901"), QStringLiteral("失败"), reason.section(QChar(0xFF1A), 0, 0)}}));
}

// The IMEI recorded is the one the device told, never another reply's
// bytes read in its place.
void TestProvision::identityIsTheDevicesOwn_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<bool>("prefix"); // requests carry the script's prefix 01
    QTest::addColumn<QString>("outcome"); // the line's IMEI and result, and the reason of a failure
    QTest::newRow("IMEI reply echoing the prefix") << QStringList{"--echo-prefix"} << true
                                                   << QStringLiteral("865012045678901\tWL260-V2.1.7\t通过");
    // The second copy of the version reply comes before the answer to the
    // IMEI request.
    QTest::newRow("version reply sent twice")
        << QStringList{"--slow", "100", "--repeat-version", "50"} << true
        << QStringLiteral("-\tWL260-V2.1.7\t失败\t识别：IMEI读取失败：应答中有控制字符（\\x03WL260-V2.1.7）");
    QTest::newRow("version reply sent twice, no prefix")
        << QStringList{"--slow", "100", "--repeat-version", "50"} << false
        << QStringLiteral("-\tWL260-V2.1.7\t失败\t识别：IMEI读取失败：应答与版本号相同（WL260-V2.1.7），设备可能重复了上一个应答");
}

void TestProvision::identityIsTheDevicesOwn()
{
    QFETCH(QStringList, fault);
    QFETCH(bool, prefix);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    QString script = kExamples + "/script.js";
    if (!prefix) {
        QFile in(script);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray text = in.readAll().replace("return \"01\";", "return \"\";");
        script = dir.filePath("script.js");
        QFile out(script);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
    }
    Simulator device(dir.path(), QStringList{"--script", script, "--config", kExamples + "/wl260.txt", "--pty"} + fault);
    QVERIFY(!device.address.isEmpty());
    QStringList args = provisionArgs(dir.path(), {device.address});
    args[args.indexOf("--script") + 1] = script;
    const Run r = dtuctl(args);
    const QStringList line = r.out.section('\n', 0, 0).split('\t');
    QVERIFY2(line.size() >= 5, qPrintable(r.out + r.err));
    QCOMPARE((line.mid(1, 3) + line.mid(5)).join('\t'), outcome);
    QCOMPARE(r.exitCode, outcome.contains(QStringLiteral("通过")) ? 0 : 1);
}

// A device that talks on and on: the reason quotes the start of what it
// said, not all of it (a record's reason, a line of the report).
void TestProvision::longAnswerIsQuotedByItsStart()
{
    QTemporaryDir dir;
    // A hundred bytes of its own in front of every reply.
    Simulator device(dir.path(), {"--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt", "--pty",
                                  "--junk", "--junk-bytes", QByteArray(100, 'A').toHex()});
    QVERIFY(!device.address.isEmpty());
    const Run r = dtuctl(provisionArgs(dir.path(), {device.address}));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out.section('\n', 0, 0).section('\t', 5),
             QStringLiteral("识别：DTU版本号读取失败；设备应答 上行：") + QStringLiteral("41 ").repeated(39).trimmed()
                 + QStringLiteral(" …"));
}

// A device that stops answering: the reason is the command that went
// unanswered, never quoting the answer to the command before it.
void TestProvision::silenceIsNotGivenAnEarlierAnswer_data()
{
    QTest::addColumn<int>("silentFrom");
    QTest::addColumn<QString>("reason");
    QTest::newRow("after the version") << 3 << QStringLiteral("识别：IMEI读取失败");
    QTest::newRow("after the IMEI") << 4 << QStringLiteral("读取：[参数读取失败，设备无响应！]");
}

void TestProvision::silenceIsNotGivenAnEarlierAnswer()
{
    QFETCH(int, silentFrom);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    Simulator device(dir.path(), {"--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt", "--pty",
                                  "--silent-from", QString::number(silentFrom)});
    QVERIFY(!device.address.isEmpty());
    const Run r = dtuctl(provisionArgs(dir.path(), {device.address}));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out.section('\n', 0, 0).section('\t', 5), reason);
}

// A TCP device that takes the connection and the password, then hangs up:
// the unit fails at opening, saying it did connect.
void TestProvision::deviceDroppingTheConnectionIsNamed()
{
    QTemporaryDir dir;
    QTcpServer device;
    QVERIFY(device.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&device, &QTcpServer::newConnection, [&] {
        QTcpSocket *c = device.nextPendingConnection();
        QObject::connect(c, &QTcpSocket::readyRead, c, [c] {
            c->readAll();
            c->write("PASSWORD ERROR\r\n");
            c->disconnectFromHost();
        });
    });
    const QString target = QStringLiteral("127.0.0.1:%1").arg(device.serverPort());
    QProcess run;
    run.start(QStringLiteral(DTUCTL_PATH), provisionArgs(dir.path(), {"--tcp", target}));
    QTRY_COMPARE_WITH_TIMEOUT(run.state(), QProcess::NotRunning, 20000);
    QCOMPARE(run.exitCode(), 1);
    const QString line = QString::fromUtf8(run.readAllStandardOutput()).section('\n', 0, 0);
    QVERIFY2(line.section('\t', 5).startsWith(QStringLiteral("打开：连接 %1 后设备断开了连接").arg(target)), qPrintable(line));
}

void TestProvision::reportCellsOpenAsText_data()
{
    QTest::addColumn<QString>("imei");
    QTest::addColumn<QString>("cell");
    QTest::newRow("plain") << QStringLiteral("865012045678901") << QStringLiteral("865012045678901");
    QTest::newRow("formula") << QStringLiteral("=1+2") << QStringLiteral("'=1+2");
    QTest::newRow("command") << QStringLiteral("+cmd|' /C calc'!A0") << QStringLiteral("'+cmd|' /C calc'!A0");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
    QTest::newRow("function") << QStringLiteral("@SUM(1,2)") << QStringLiteral("\"'@SUM(1,2)\"");
    QTest::newRow("control characters") << QStringLiteral("86\r\n=1\x01") << QStringLiteral("86\\x0d\\x0a=1\\x01");
    QTest::newRow("quote") << QStringLiteral("8\"6") << QStringLiteral("\"8\"\"6\"");
}

// The CSV report is opened in spreadsheets: nothing a device says becomes a
// formula or breaks a row; the JSON report keeps the text as it is.
void TestProvision::reportCellsOpenAsText()
{
    QFETCH(QString, imei);
    QFETCH(QString, cell);
    QTemporaryDir dir;
    ProvisionOutcome o;
    o.port = QStringLiteral("/dev/ttyUSB0");
    o.imei = imei;
    o.failedRows = QStringList{QStringLiteral("0034: =A1"), QStringLiteral("0032: 1")};
    QString error;
    QVERIFY2(provisionreport::write(dir.filePath("r.csv"), {o}, &error), qPrintable(error));
    QVERIFY2(provisionreport::write(dir.filePath("r.json"), {o}, &error), qPrintable(error));
    QFile csv(dir.filePath("r.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(csv.readAll().mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(rows.size(), 3); // header, the unit, the end
    QVERIFY2(rows[1].startsWith(QStringLiteral("/dev/ttyUSB0,") + cell + QLatin1Char(',')), qPrintable(rows[1]));
    QVERIFY2(rows[1].contains(QStringLiteral(",\"0034: =A1\n0032: 1\",")), qPrintable(rows[1]));
    QFile json(dir.filePath("r.json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QJsonObject unit = QJsonDocument::fromJson(json.readAll()).object().value("devices").toArray().at(0).toObject();
    QCOMPARE(unit.value("imei").toString(), imei);
}

// A station that keeps reading the lines of a running dtuctl.
struct StationProcess
{
    QProcess process;
    QString out, err;

    // Waits up to `ms` for `text` on standard output (or error).
    bool waitFor(const QString &text, bool onError = false, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!(onError ? err : out).contains(text) && t.elapsed() < ms) {
            process.waitForReadyRead(50);
            out += QString::fromUtf8(process.readAllStandardOutput());
            err += QString::fromUtf8(process.readAllStandardError());
        }
        return (onError ? err : out).contains(text);
    }
};

void TestProvision::storeThatGoesAwayLosesNoUnit_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("policy");
    QTest::newRow("SQLite locked by another program") << QStringLiteral("sqlite") << QStringLiteral("journal");
    QTest::newRow("PostgreSQL stopped and started again") << QStringLiteral("postgresql") << QStringLiteral("journal");
    QTest::newRow("PostgreSQL that stops answering") << QStringLiteral("postgresql hung") << QStringLiteral("journal");
    QTest::newRow("SQLite locked, no new unit meanwhile") << QStringLiteral("sqlite") << QStringLiteral("stop");
}

// The record store goes away in the middle of a shift and comes back: no
// unit goes unrecorded, none is recorded twice.
void TestProvision::storeThatGoesAwayLosesNoUnit()
{
    QFETCH(QString, store);
    QFETCH(QString, policy);
    const bool hung = store.endsWith(QLatin1String(" hung"));
    store = store.section(QLatin1Char(' '), 0, 0);
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    PgServer pg;
    QString record = dir.filePath("records.sqlite");
    if (store == QLatin1String("postgresql")) {
        QVERIFY(pg.start());
        record = pg.url();
    }
    auto setUp = [&](QSqlDatabase &db) {
        if (store == QLatin1String("postgresql"))
            pg.setUp(db);
        else
            db.setDatabaseName(record);
    };
    StationProcess station;
    station.process.start(QStringLiteral(DTUCTL_PATH),
                          provisionArgs(dir.path(), {"--record", record, "--store-away", policy, "--watch",
                                                     dir.filePath("ttyL*")}));
    QVERIFY(station.process.waitForStarted());
    std::vector<std::unique_ptr<Simulator>> units;
    auto plugIn = [&](int i) {
        units.push_back(std::make_unique<Simulator>(
            dir.path(), QStringList{"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei",
                                    imeiOf(i), "--link", dir.filePath(QStringLiteral("ttyL%1").arg(i))}));
        return !units.back()->address.isEmpty();
    };
    QVERIFY(plugIn(0));
    QVERIFY2(station.waitFor(imeiOf(0)), qPrintable(station.out + station.err));
    // Its record is in the store before the store goes.
    QElapsedTimer stored0;
    stored0.start();
    while (storedUnits(store == QLatin1String("postgresql") ? "QPSQL" : "QSQLITE", setUp)
               != QList<QStringList>{{imeiOf(0), "通过", ""}}
           && stored0.elapsed() < 10000)
        QTest::qWait(50);

    // The store goes away: locked by another program, its server stopped,
    // or its server hung (the station says so after a few seconds).
    QSqlDatabase lock;
    if (hung) {
        QVERIFY(pg.freeze());
    } else if (store == QLatin1String("postgresql")) {
        QVERIFY(pg.stop());
    } else {
        lock = QSqlDatabase::addDatabase("QSQLITE", "lock");
        lock.setDatabaseName(record);
        QVERIFY(lock.open());
        QVERIFY(QSqlQuery(lock).exec("BEGIN EXCLUSIVE"));
    }
    QVERIFY(plugIn(1));
    QVERIFY2(station.waitFor(imeiOf(1)), qPrintable(station.out + station.err));
    QVERIFY2(station.waitFor(QStringLiteral("记录库暂时无法写入"), true), qPrintable(station.err));
    QVERIFY(plugIn(2));
    if (policy == QLatin1String("stop")) {
        // No unit is taken while its record could not be stored.
        QVERIFY(!station.waitFor(imeiOf(2), false, 1500));
    } else {
        QVERIFY2(station.waitFor(imeiOf(2)), qPrintable(station.out + station.err));
    }

    // The store comes back: the journal's units go out, the station goes on.
    if (hung) {
        QVERIFY(pg.thaw());
    } else if (store == QLatin1String("postgresql")) {
        QVERIFY(pg.resume());
    } else {
        QVERIFY(QSqlQuery(lock).exec("ROLLBACK"));
        lock.close();
        lock = QSqlDatabase();
        QSqlDatabase::removeDatabase("lock");
    }
    QVERIFY2(station.waitFor(QStringLiteral("记录库已恢复"), true), qPrintable(station.err));
    QVERIFY2(station.waitFor(imeiOf(2)), qPrintable(station.out + station.err));
    station.process.terminate();
    QVERIFY(station.process.waitForFinished(30000));
    station.err += QString::fromUtf8(station.process.readAllStandardError());
    QVERIFY2(!station.err.contains(QStringLiteral("尚未收到")), qPrintable(station.err));
    QCOMPARE(station.process.exitCode(), 0);
    QList<QStringList> stored = storedUnits(store == QLatin1String("postgresql") ? "QPSQL" : "QSQLITE", setUp);
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, (QList<QStringList>{{imeiOf(0), "通过", ""}, {imeiOf(1), "通过", ""}, {imeiOf(2), "通过", ""}}));
}

// A store still away when the run ends: the run fails, names every unit the
// store lacks, and the next run delivers them, each once.
void TestProvision::storeAwayAtTheEndNamesTheUnits_data()
{
    QTest::addColumn<bool>("interrupted");
    QTest::newRow("the wait runs out") << false;
    // Ctrl+C while the run waits for the store ends the wait, not the
    // program: the units are still named.
    QTest::newRow("Ctrl+C during the wait") << true;
}

void TestProvision::storeAwayAtTheEndNamesTheUnits()
{
    QFETCH(bool, interrupted);
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    const QString record = dir.filePath("records.sqlite");
    QList<std::shared_ptr<Simulator>> sims;
    QStringList ports;
    for (int i = 0; i < 3; ++i) {
        // The later two answer slowly and tell what they get, so that the
        // store can be locked once the run is under way.
        QStringList args{"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei", imeiOf(i)};
        if (i > 0)
            args << "--slow" << "150" << "-v";
        sims << std::make_shared<Simulator>(dir.path(), args);
        QVERIFY(!sims.back()->address.isEmpty());
        ports << sims.back()->address;
    }
    QCOMPARE(dtuctl(provisionArgs(dir.path(), {ports[0]})).exitCode, 0);
    QProcess run;
    run.start(QStringLiteral(DTUCTL_PATH),
              provisionArgs(dir.path(), {"--record-wait", interrupted ? "600" : "1", ports[1], ports[2]}));
    QVERIFY(sims[1]->process.waitForReadyRead(10000));
    // Another program locks the store for the rest of the run.
    QProcess locker;
    QVERIFY(lockSqliteFile(locker, record));
    QString err;
    if (interrupted) {
        QElapsedTimer t;
        t.start();
        while (!err.contains(QStringLiteral("正在等待记录库接收 2 台的记录")) && t.elapsed() < 20000) {
            run.waitForReadyRead(100);
            err += QString::fromUtf8(run.readAllStandardError());
        }
        QVERIFY2(err.contains(QStringLiteral("按 Ctrl+C 不再等待")), qPrintable(err));
        ::kill(pid_t(run.processId()), SIGINT);
    }
    QVERIFY(run.waitForFinished(30000));
    locker.kill();
    locker.waitForFinished();
    const Run away{run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1,
                   QString::fromUtf8(run.readAllStandardOutput()), err + QString::fromUtf8(run.readAllStandardError())};
    QCOMPARE(away.exitCode, 1);
    QVERIFY2(away.err.contains(QStringLiteral("尚未收到 2 台的记录")), qPrintable(away.err));
    for (const QString &port : {ports[1], ports[2]})
        QVERIFY2(away.err.contains(QStringLiteral("\t%1\t").arg(port)), qPrintable(away.err));

    // The next run, once the store is free again, delivers them first,
    // though it names the same store otherwise (relative to its folder).
    QCOMPARE(dtuctl(provisionArgs(dir.path(), {"--record", "records.sqlite", ports[0]}), dir.path()).exitCode, 0);
    QList<QStringList> stored =
        storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(record); });
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, (QList<QStringList>{{imeiOf(0), "通过", ""}, {imeiOf(0), "通过", ""}, {imeiOf(1), "通过", ""},
                                         {imeiOf(2), "通过", ""}}));
}

// A store server that hangs in the middle of a delivery never answers
// again while the run ends: the run ends after its record wait anyway, and
// names the unit the store may lack (it stays in the journal).
void TestProvision::hungStoreAtTheEndHoldsNothingUp()
{
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    PgServer pg;
    QVERIFY(pg.start());
    Simulator sim(dir.path(), {"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei", imeiOf(1),
                               "--slow", "150", "-v"});
    QVERIFY(!sim.address.isEmpty());
    QProcess run;
    run.start(QStringLiteral(DTUCTL_PATH),
              provisionArgs(dir.path(), {"--record", pg.url(), "--record-wait", "1", sim.address}));
    QVERIFY(sim.process.waitForReadyRead(10000)); // the store was checked: the run is under way
    QVERIFY(pg.freeze());
    const bool ended = run.waitForFinished(30000);
    const QString out = QString::fromUtf8(run.readAllStandardOutput()), err = QString::fromUtf8(run.readAllStandardError());
    QVERIFY(pg.thaw());
    QVERIFY2(ended, qPrintable(out + err));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 1);
    QVERIFY2(out.contains(QStringLiteral("\t通过\t")), qPrintable(out));
    QVERIFY2(err.contains(QStringLiteral("尚未收到 1 台的记录")) && err.contains(sim.address), qPrintable(err));
}

// The journal or the record store deleted in the middle of a shift: an
// open connection would go on writing into the deleted file, where nobody
// reads it, and a new connection would make a new, empty store. The
// station says what is gone, and no unit is counted as kept in it.
void TestProvision::fileRemovedInTheMiddleOfAShift_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("notice");  // on standard error when the second unit ends
    QTest::addColumn<QString>("summary"); // how the end names the second unit
    QTest::addColumn<QStringList>("second"); // the second unit in the store: result, step ("": not there)
    // No trace, no write: the unit is refused before its first write, and
    // its outcome goes to the store straight from memory.
    QTest::newRow("journal") << QStringLiteral("journal.sqlite") << QStringLiteral("已被删除或替换：")
                             << QString() << QStringList{"失败", "写入"};
    QTest::newRow("record store") << QStringLiteral("records.sqlite")
                                  << QStringLiteral("记录库暂时无法写入（记录库文件")
                                  << QStringLiteral("尚未收到 1 台的记录（已存于本机日志") << QStringList();
}

void TestProvision::fileRemovedInTheMiddleOfAShift()
{
    QFETCH(QString, file);
    QFETCH(QString, notice);
    QFETCH(QString, summary);
    QFETCH(QStringList, second);
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    StationProcess station;
    station.process.start(QStringLiteral(DTUCTL_PATH),
                          provisionArgs(dir.path(), {"--record-wait", "1", "--watch", dir.filePath("ttyR*")}));
    QVERIFY(station.process.waitForStarted());
    std::vector<std::unique_ptr<Simulator>> units;
    auto plugIn = [&](int i) {
        units.push_back(std::make_unique<Simulator>(
            dir.path(), QStringList{"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei",
                                    imeiOf(i), "--link", dir.filePath(QStringLiteral("ttyR%1").arg(i))}));
        return !units.back()->address.isEmpty();
    };
    QVERIFY(plugIn(0));
    QVERIFY2(station.waitFor(imeiOf(0)), qPrintable(station.out + station.err));
    // Its outcome is in the store (not only its state under way).
    QTRY_COMPARE_WITH_TIMEOUT(
        storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(dir.filePath("records.sqlite")); }),
        (QList<QStringList>{{imeiOf(0), "通过", ""}}), 10000);
    for (const QString &suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(dir.filePath(file + suffix));
    QVERIFY(plugIn(1));
    QVERIFY2(station.waitFor(imeiOf(1)), qPrintable(station.out + station.err));
    QVERIFY2(station.waitFor(notice, true), qPrintable(station.err));
    station.process.terminate();
    QVERIFY(station.process.waitForFinished(30000));
    station.err += QString::fromUtf8(station.process.readAllStandardError());
    QCOMPARE(station.process.exitCode(), 1);
    if (!summary.isEmpty()) {
        const QString end = station.err.section(summary, 1);
        QVERIFY2(!end.isEmpty() && end.contains(imeiOf(1)) && !end.contains(imeiOf(0)), qPrintable(station.err));
    }
    // Nothing made the deleted file again behind the station's back.
    QVERIFY(!QFileInfo::exists(dir.filePath(file)));
    if (!second.isEmpty()) {
        QVERIFY2(!station.err.contains(QStringLiteral("未能记录（")), qPrintable(station.err));
        QCOMPARE(storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(dir.filePath("records.sqlite")); }),
                 (QList<QStringList>{{imeiOf(0), "通过", ""}, QStringList{imeiOf(1)} + second}));
    }
}

void TestProvision::shiftWritesTheFilesItChecked()
{
    // The parameter files are read once, when the shift starts and its
    // plan is checked, as the script is: a file overwritten in the middle
    // of a shift (half saved, or broken) does not reach the next unit.
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    QStringList args = provisionArgs(dir.path(), {"--watch", dir.filePath("ttyF*")});
    args[args.indexOf("--config") + 1] = factory;
    StationProcess station;
    station.process.start(QStringLiteral(DTUCTL_PATH), args);
    QVERIFY(station.process.waitForStarted());
    std::vector<std::unique_ptr<Simulator>> units;
    auto plugIn = [&](int i) {
        units.push_back(std::make_unique<Simulator>(
            dir.path(), QStringList{"--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt", "--pty",
                                    "--imei", imeiOf(i), "--link", dir.filePath(QStringLiteral("ttyF%1").arg(i))}));
        return !units.back()->address.isEmpty();
    };
    QVERIFY(plugIn(0));
    QVERIFY2(station.waitFor(imeiOf(0)), qPrintable(station.out + station.err));
    for (const QString &file : {factory, dir.filePath("wl260-io.txt")}) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("{\"Params\": [");
    }
    QVERIFY(plugIn(1));
    QVERIFY2(station.waitFor(imeiOf(1)), qPrintable(station.out + station.err));
    station.process.terminate();
    QVERIFY(station.process.waitForFinished(30000));
    QCOMPARE(station.process.exitCode(), 0);
    station.out += QString::fromUtf8(station.process.readAllStandardOutput());
    const QStringList lines = station.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    for (const QString &line : lines)
        QVERIFY2(line.split('\t').value(3) == QStringLiteral("通过"), qPrintable(station.out));
}

void TestProvision::serialNumberGoesToOneUnit_data()
{
    QTest::addColumn<QString>("earlier"); // a serial table for a unit provisioned before, IMEI 869999999999999
    QTest::addColumn<QStringList>("imeis"); // one device each
    QTest::addColumn<QString>("serials");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("results"); // per device: result, and for a failure the reason's start
    const QString a = imeiOf(1), b = imeiOf(2);
    QTest::newRow("one IMEI on two ports")
        << QString() << QStringList{a, a} << QStringLiteral("IMEI,0091\n%1,WL9001\n").arg(a) << QStringList()
        << QStringList{"失败\t识别：IMEI " + a, "失败\t识别：IMEI " + a};
    QTest::newRow("the file's serial number without a table")
        << QString() << QStringList{a, b} << QString() << QStringList()
        << QStringList{"通过", "失败\t序列号：序列号 WL2600001 已分配给 IMEI "};
    QTest::newRow("the file's serial number shared when asked")
        << QString() << QStringList{a, b} << QString() << QStringList{"--shared-serial"}
        << QStringList{"通过", "通过"};
    QTest::newRow("serial number the store gave to another unit")
        << QStringLiteral("IMEI,0091\n869999999999999,WL9001\n") << QStringList{a}
        << QStringLiteral("IMEI,0091\n%1,WL9001\n").arg(a) << QStringList()
        << QStringList{"失败\t序列号：序列号 WL9001 已分配给 IMEI 869999999999999"};
    QTest::newRow("a unit provisioned again keeps its serial number")
        << QStringLiteral("IMEI,0091\n%1,WL9001\n").arg(a) << QStringList{a}
        << QStringLiteral("IMEI,0091\n%1,WL9001\n").arg(a) << QStringList() << QStringList{"通过"};
    QTest::newRow("a unit provisioned again keeps its serial number over the file's")
        << QStringLiteral("IMEI,0091\n%1,WL9001\n").arg(a) << QStringList{a} << QString() << QStringList()
        << QStringList{"通过"};
    QTest::newRow("a table giving a unit provisioned before another serial number")
        << QStringLiteral("IMEI,0091\n%1,WL9001\n").arg(a) << QStringList{a}
        << QStringLiteral("IMEI,0091\n%1,WL9002\n").arg(a) << QStringList()
        << QStringList{"失败\t序列号：IMEI " + a + " 已持有序列号 WL9001（记录库），序列号表给的是 WL9002"};
}

// A serial number is given once: to one IMEI, in this run and in the store,
// refused before anything is written to the unit that would get it twice.
void TestProvision::serialNumberGoesToOneUnit()
{
    QFETCH(QString, earlier);
    QFETCH(QStringList, imeis);
    QFETCH(QString, serials);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, results);
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    auto table = [&](const QString &name, const QString &text) {
        QFile csv(dir.filePath(name));
        csv.open(QIODevice::WriteOnly);
        csv.write(text.toUtf8());
        return csv.fileName();
    };
    auto device = [&](const QString &imei) {
        return std::make_unique<Simulator>(dir.path(), QStringList{"--script", kExamples + "/script.js", "--config",
                                                                   factory, "--pty", "--imei", imei});
    };
    if (!earlier.isEmpty()) {
        const auto before = device(earlier.section('\n', 1, 1).section(',', 0, 0));
        QCOMPARE(dtuctl(provisionArgs(dir.path(), {"--access-code", kAccess, "--serials", table("earlier.csv", earlier),
                                                   before->address}))
                     .exitCode,
                 0);
    }
    std::vector<std::unique_ptr<Simulator>> sims;
    QStringList args{"--access-code", kAccess};
    if (!serials.isEmpty())
        args << "--serials" << table("serials.csv", serials);
    args << extra;
    for (const QString &imei : imeis) {
        sims.push_back(device(imei));
        args << sims.back()->address;
    }
    const Run r = dtuctl(provisionArgs(dir.path(), args));
    QStringList got;
    for (const auto &sim : sims) {
        const QStringList line = r.out.split('\n').filter(sim->address + '\t').value(0).split('\t');
        QVERIFY2(line.size() >= 5, qPrintable(r.out));
        got << (line.size() > 5 ? line[3] + '\t' + line[5] : line[3]);
    }
    // The two refusals of one IMEI come in either order; the file's serial
    // number goes to whichever unit claims it first.
    std::sort(got.begin(), got.end(), [](const QString &x, const QString &y) { return x.size() < y.size(); });
    std::sort(results.begin(), results.end(), [](const QString &x, const QString &y) { return x.size() < y.size(); });
    for (int i = 0; i < results.size(); ++i)
        QVERIFY2(got[i].startsWith(results[i]), qPrintable(got.join(" | ")));
    QCOMPARE(r.exitCode, results.filter(QStringLiteral("失败")).isEmpty() ? 0 : 1);
    // A refused unit got nothing written; one provisioned before holds the
    // serial number it was given then.
    const QString earlierImei = earlier.section('\n', 1, 1).section(',', 0, 0);
    QHash<QString, QString> heldBy; // IMEI -> the serial number its device holds
    for (size_t i = 0; i < sims.size(); ++i) {
        const QString held = readBack(sims[i]->address).value("0091").value(0);
        const QString line = r.out.split('\n').filter(sims[i]->address + '\t').value(0);
        if (line.contains(QStringLiteral("\t失败\t")))
            QVERIFY2(!held.startsWith("WL9"), qPrintable(held));
        else if (!earlierImei.isEmpty() && imeis[int(i)] == earlierImei)
            QCOMPARE(held, earlier.section('\n', 1, 1).section(',', 1, 1));
        heldBy.insert(imeis[int(i)], held);
    }
    // The store claims for a unit only the serial number it holds: never one
    // it was refused, nor one a number it kept stood in for.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "claimed");
        db.setDatabaseName(dir.filePath("records.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT serial, imei FROM claims"));
        const QString earlierSerial = earlier.section('\n', 1, 1).section(',', 1, 1);
        while (q.next())
            if (heldBy.contains(q.value(1).toString())
                && !(q.value(1).toString() == earlierImei && q.value(0).toString() == earlierSerial))
                QVERIFY2(heldBy.value(q.value(1).toString()) == q.value(0).toString(),
                         qPrintable(q.value(0).toString() + " claimed for " + q.value(1).toString()));
    }
    QSqlDatabase::removeDatabase("claimed");
}

void TestProvision::stationsStartingTogetherMakeOneStore_data()
{
    storeKinds();
}

// Four stations opening a new store at the same moment: every one starts,
// and the store is made once (one schema version row).
void TestProvision::stationsStartingTogetherMakeOneStore()
{
    QFETCH(QString, store);
    QTemporaryDir dir;
    PgServer pg;
    if (store == QLatin1String("postgresql"))
        QVERIFY(pg.start());
    const auto setUp = [&](QSqlDatabase &db) {
        if (store == QLatin1String("postgresql"))
            pg.setUp(db);
        else
            db.setDatabaseName(dir.filePath("records.sqlite"));
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString record = store == QLatin1String("postgresql") ? pg.url() : dir.filePath("records.sqlite");
        constexpr int Stations = 4;
        std::atomic<int> waiting{Stations};
        QString errors[Stations];
        bool opened[Stations] = {};
        std::vector<std::thread> stations;
        for (int i = 0; i < Stations; ++i)
            stations.emplace_back([&, i] {
                ProvisionRecords records;
                --waiting;
                while (waiting > 0)
                    std::this_thread::yield(); // all at once
                opened[i] = records.open(record, &errors[i]);
            });
        for (std::thread &t : stations)
            t.join();
        for (int i = 0; i < Stations; ++i)
            QVERIFY2(opened[i], qPrintable(errors[i]));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(store == QLatin1String("postgresql") ? "QPSQL" : "QSQLITE",
                                                        QStringLiteral("made"));
            setUp(db);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT COUNT(*) FROM schema_version") && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            // A new store for the next attempt.
            QVERIFY(q.exec("DROP TABLE units"));
            QVERIFY(q.exec("DROP TABLE schema_version"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("made"));
    }
}

void TestProvision::storesThatAreNotOursAreRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("setUp"); // SQL run on the store first; empty: no store file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("provision into another program's units table")
        << QStringLiteral("provision") << QStringLiteral("CREATE TABLE units (id INTEGER, name TEXT)")
        << QStringLiteral("不是本程序的记录表");
    QTest::newRow("records from another program's units table")
        << QStringLiteral("records") << QStringLiteral("CREATE TABLE units (id INTEGER, name TEXT)")
        << QStringLiteral("不是本程序的记录表");
    QTest::newRow("records from a mistyped store") << QStringLiteral("records") << QString()
                                                   << QStringLiteral("文件不存在");
    // Each says what is wrong with the store, not that its table is not ours.
    QTest::newRow("records from another program's database")
        << QStringLiteral("records") << QStringLiteral("CREATE TABLE things (id INTEGER)")
        << QStringLiteral("没有表 units，不是本程序的记录库");
    QTest::newRow("records from a text file") << QStringLiteral("records") << QStringLiteral("@text")
                                              << QStringLiteral("不是数据库文件");
    QTest::newRow("records from a folder") << QStringLiteral("records") << QStringLiteral("@folder")
                                           << QStringLiteral("不是文件");
    // Its tables cannot be read: not an empty store.
    QTest::newRow("records from a damaged store") << QStringLiteral("records") << QStringLiteral("@damaged")
                                                  << QStringLiteral("database disk image is malformed");
    QTest::newRow("provision into a damaged store") << QStringLiteral("provision") << QStringLiteral("@damaged")
                                                    << QStringLiteral("database disk image is malformed");
}

// A store that is not one of ours is refused before anything is written to
// it, and listing never makes a store.
void TestProvision::storesThatAreNotOursAreRefused()
{
    QFETCH(QString, command);
    QFETCH(QString, setUp);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString store = dir.filePath("store.sqlite");
    const bool sql = !setUp.isEmpty() && !setUp.startsWith('@');
    if (setUp == QLatin1String("@text")) {
        QFile text(store);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("IMEI,0091\n1,WL1\n");
    } else if (setUp == QLatin1String("@folder")) {
        QVERIFY(QDir(dir.path()).mkdir("store.sqlite"));
    } else if (setUp == QLatin1String("@damaged")) {
        // A store of ours whose pages after the file header are overwritten.
        QCOMPARE(dtuctl(provisionArgs(dir.path(), {"--record", store, "--tcp", "127.0.0.1:1"})).exitCode, 1);
        QFile file(store);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.size() > 100);
        file.seek(100);
        file.write(QByteArray(int(file.size()) - 100, 'Z'));
    } else if (sql) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "foreign");
            db.setDatabaseName(store);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(setUp));
        }
        QSqlDatabase::removeDatabase("foreign");
    }
    PtyPair device;
    const Run r = command == QLatin1String("records")
                      ? dtuctl({"records", "--record", store})
                      : dtuctl(provisionArgs(dir.path(), {"--record", store, device.slavePath()}));
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(device.readAvailable(), QByteArray());
    QCOMPARE(QFileInfo::exists(store), !setUp.isEmpty());
    if (sql) {
        // Nothing of ours was added to it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "after");
        db.setDatabaseName(store);
        QVERIFY(db.open());
        QVERIFY(!db.tables().contains("schema_version"));
    }
    QSqlDatabase::removeDatabase("after");
}

// Listing an empty store (an empty file is an empty database) gives no
// line; a tab or a line end in a stored field stays inside its column.
void TestProvision::recordsKeepEveryFieldInItsColumn()
{
    QTemporaryDir dir;
    const QString store = dir.filePath("records.sqlite");
    QFile empty(store);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    const Run none = dtuctl({"records", "--record", store});
    QCOMPARE(none.exitCode, 0);
    QVERIFY2(none.out.isEmpty() && none.err.isEmpty(), qPrintable(none.out + none.err));

    Simulator device(dir.path(), {"--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt", "--pty"});
    QVERIFY(!device.address.isEmpty());
    QCOMPARE(dtuctl(provisionArgs(dir.path(), {"--station", "bench\t3\nrow", device.address})).exitCode, 0);
    const Run listed = dtuctl({"records", "--record", store});
    QCOMPARE(listed.exitCode, 0);
    const QStringList lines = listed.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    const QStringList fields = lines[0].split('\t');
    QCOMPARE(fields.size(), 8); // a passed unit: no step, no reason
    QCOMPARE(fields[1], QStringLiteral("bench\\x093\\x0arow"));
}

// A serial table keyed by port names the ports as the command line does.
void TestProvision::relativePortInTableMatchesAsGiven()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("line");
    Simulator device(dir.path(), {"--script", kExamples + "/script.js", "--config", writeFactoryFile(dir.path()),
                                  "--pty", "--link", dir.filePath("line/ttyA")});
    QVERIFY(!device.address.isEmpty());
    QFile csv(dir.filePath("serials.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("PORT,0034\nline/ttyA,99\n");
    csv.close();
    const Run r = dtuctl(provisionArgs(dir.path(), {"--serials", "serials.csv", "line/ttyA"}), dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(readBack(device.address).value("0034").value(1), QStringLiteral("HEX:0063"));
}

// A port whose link goes and comes back while its unit is provisioned (a
// loose cable, a udev rule run again) is not taken a second time meanwhile.
void TestProvision::portBlinkingDuringItsUnitIsNoNewUnit()
{
    QTemporaryDir dir;
    const QString port = dir.filePath("ttyB0");
    // A slow device: its provisioning outlasts the blink.
    Simulator device(dir.path(), {"--script", kExamples + "/script.js", "--config", writeFactoryFile(dir.path()),
                                  "--pty", "--slow", "120", "--imei", imeiOf(5)});
    QVERIFY(!device.address.isEmpty());
    StationProcess station;
    station.process.start(QStringLiteral(DTUCTL_PATH), provisionArgs(dir.path(), {"--watch", dir.filePath("ttyB*")}));
    QVERIFY(station.process.waitForStarted());
    QVERIFY(QFile::link(device.address, port));
    QTest::qWait(900); // taken, and under way
    QVERIFY(QFile::remove(port));
    QTest::qWait(700);
    QVERIFY(QFile::link(device.address, port));
    QVERIFY2(station.waitFor(imeiOf(5)), qPrintable(station.out + station.err));
    QTest::qWait(1500); // a second take would show by now
    station.process.terminate();
    QVERIFY(station.process.waitForFinished(10000));
    station.out += QString::fromUtf8(station.process.readAllStandardOutput());
    const QStringList lines = station.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].split('\t').value(3), QStringLiteral("通过"));
}

// Ctrl+C during a run: the units under way finish and are recorded; none is
// cut off half-written without a record.
void TestProvision::interruptedRunRecordsItsUnits()
{
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    std::vector<std::unique_ptr<Simulator>> sims;
    QStringList ports;
    QVERIFY(plugInUnits(dir.path(), factory, 3, {"--slow", "60", "-v"}, &sims, &ports));
    QProcess run;
    run.start(QStringLiteral(DTUCTL_PATH), provisionArgs(dir.path(), ports));
    QVERIFY(sims[0]->process.waitForReadyRead(10000)); // under way
    ::kill(pid_t(run.processId()), SIGINT);
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    QVERIFY2(QString::fromUtf8(run.readAllStandardError()).contains(QStringLiteral("正在结束")), qPrintable(out));
    QCOMPARE(run.exitCode(), 0);
    QList<QStringList> stored =
        storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(dir.filePath("records.sqlite")); });
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, (QList<QStringList>{{imeiOf(0), "通过", ""}, {imeiOf(1), "通过", ""}, {imeiOf(2), "通过", ""}}));
}

// The station's own journal locked by another program: no unit is written
// without a trace, their outcomes go to the store straight from memory, no
// new unit is taken and the run fails; the journal, free again, gets them
// before the run ends.
void TestProvision::journalThatCannotBeWrittenFailsTheRun()
{
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    std::vector<std::unique_ptr<Simulator>> sims;
    QStringList ports;
    QVERIFY(plugInUnits(dir.path(), factory, 2, {"--slow", "150", "-v"}, &sims, &ports));
    QFile serials(dir.filePath("serials.csv"));
    QVERIFY(serials.open(QIODevice::WriteOnly));
    serials.write(QStringLiteral("IMEI,0091\n%1,WL7001\n%2,WL7002\n").arg(imeiOf(0), imeiOf(1)).toUtf8());
    serials.close();
    QProcess run;
    run.start(QStringLiteral(DTUCTL_PATH), provisionArgs(dir.path(), {"--access-code", kAccess, "--serials",
                                                                      serials.fileName(), "--record-wait", "1",
                                                                      ports[0], ports[1]}));
    QVERIFY(sims[0]->process.waitForReadyRead(10000)); // under way, its journal open
    QProcess locker;
    QVERIFY(lockSqliteFile(locker, dir.filePath("journal.sqlite")));
    QVERIFY(run.waitForFinished(60000));
    locker.kill();
    locker.waitForFinished();
    const QString err = QString::fromUtf8(run.readAllStandardError());
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    QCOMPARE(run.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("已直接送往记录库")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("记录库已直接收到")), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("未能记录（")), qPrintable(err));
    // Refused before the first write: nothing written, no serial number given.
    for (const QString &port : std::as_const(ports)) {
        QVERIFY2(out.contains(QStringLiteral("写入：写入前无法记入本机记录日志")), qPrintable(out));
        QCOMPARE(readBack(port).value("0091").value(0), QStringLiteral("FACT0"));
    }
    QList<QStringList> stored =
        storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(dir.filePath("records.sqlite")); });
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, (QList<QStringList>{{imeiOf(0), "失败", "写入"}, {imeiOf(1), "失败", "写入"}}));
}

// A store with a rule of its own that refuses one unit: the station names
// that unit, keeps it and the units held up behind it in the journal, and
// delivers them, each once, when the rule is gone.
void TestProvision::storeRefusingOneUnitNamesIt()
{
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    const QString record = dir.filePath("records.sqlite");
    std::vector<std::unique_ptr<Simulator>> sims;
    QStringList ports;
    QVERIFY(plugInUnits(dir.path(), factory, 3, {}, &sims, &ports));
    QCOMPARE(dtuctl(provisionArgs(dir.path(), {ports[0]})).exitCode, 0);
    auto onStore = [&](const QString &sql) {
        bool done = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "rule");
            db.setDatabaseName(record);
            done = db.open() && QSqlQuery(db).exec(sql);
        }
        QSqlDatabase::removeDatabase("rule");
        return done;
    };
    QVERIFY(onStore(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON units WHEN NEW.imei = '%1' "
                                   "BEGIN SELECT RAISE(ABORT, 'not on this line'); END")
                        .arg(imeiOf(1))));
    const Run refused = dtuctl(provisionArgs(dir.path(), {"--record-wait", "1", ports[1], ports[2]}));
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("记录库写入失败（%1 IMEI %2）").arg(ports[1], imeiOf(1))),
             qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("not on this line")), qPrintable(refused.err));
    // It is among the units the store lacks (with any that ended after it).
    QVERIFY2(refused.err.contains(QStringLiteral("尚未收到")), qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("\t%1\t").arg(ports[1])), qPrintable(refused.err));

    QVERIFY(onStore(QStringLiteral("DROP TRIGGER refuse")));
    QCOMPARE(dtuctl(provisionArgs(dir.path(), {ports[0]})).exitCode, 0);
    QList<QStringList> stored = storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(record); });
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, (QList<QStringList>{{imeiOf(0), "通过", ""}, {imeiOf(0), "通过", ""}, {imeiOf(1), "通过", ""},
                                         {imeiOf(2), "通过", ""}}));
}

void TestProvision::stationsNeverShareASerialNumber_data()
{
    storeKinds();
}

// Stations whose serial tables overlap (three on the command line, one in
// the station window's program), running at once on one store: each
// serial number goes to one unit; the unit that would get it a second time
// is refused before its first write.
void TestProvision::stationsNeverShareASerialNumber()
{
    QFETCH(QString, store);
    QTemporaryDir dir;
    PgServer pg;
    QString record = dir.filePath("records.sqlite");
    if (store == QLatin1String("postgresql")) {
        QVERIFY(pg.start());
        record = pg.url();
    }
    const QString factory = writeFactoryFile(dir.path());
    // Three command-line stations and the station window's program.
    constexpr int Stations = 4, UnitsEach = 4, Window = Stations - 1;
    std::vector<std::unique_ptr<Simulator>> sims;
    QStringList ports;
    QVERIFY(plugInUnits(dir.path(), factory, Stations * UnitsEach, {}, &sims, &ports));
    const auto setUp = [&](QSqlDatabase &db) {
        if (store == QLatin1String("postgresql"))
            pg.setUp(db);
        else
            db.setDatabaseName(record);
    };
    // Station k gives out WL5(2k) .. WL5(2k+3): two serial numbers of each
    // table are also in the next station's.
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int k = 0; k < Stations; ++k) {
        QFile csv(dir.filePath(QStringLiteral("serials%1.csv").arg(k)));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        QStringList args{"--access-code", kAccess, "--serials", csv.fileName(), "--record", record, "--journal",
                         dir.filePath(QStringLiteral("journal%1.sqlite").arg(k)), "--station",
                         QStringLiteral("S%1").arg(k)};
        csv.write("IMEI,0091\n");
        QJsonArray watched;
        for (int u = 0; u < UnitsEach; ++u) {
            const int unit = k * UnitsEach + u;
            csv.write(QStringLiteral("%1,WL5%2\n").arg(imeiOf(unit)).arg(2 * k + u, 3, 10, QLatin1Char('0')).toUtf8());
            args << ports[unit];
            watched << ports[unit];
        }
        csv.close();
        stations.push_back(std::make_unique<QProcess>());
        if (k != Window) {
            stations.back()->start(QStringLiteral(DTUCTL_PATH), provisionArgs(dir.path(), args));
            continue;
        }
        QFile file(dir.filePath("station.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"config", kExamples + "/wl260.txt"},
                                             {"script", kExamples + "/script.js"},
                                             {"serials", csv.fileName()},
                                             {"accessCode", kAccess},
                                             {"ports", watched},
                                             {"record", record},
                                             {"journal", dir.filePath("journal-window.sqlite")},
                                             {"station", QStringLiteral("S%1").arg(k)}})
                       .toJson());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        stations.back()->setProcessEnvironment(env);
        stations.back()->start(QStringLiteral(DTUCONF_PATH), {"--station", file.fileName()});
    }
    QString out;
    for (int k = 0; k < Stations; ++k)
        if (k != Window) {
            QVERIFY(stations[k]->waitForFinished(120000));
            out += QString::fromUtf8(stations[k]->readAllStandardOutput());
        }
    // The window's station runs until stopped: it is stopped once the store
    // has the end of each of its units.
    auto windowUnitsEnded = [&] {
        int ended = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(store == QLatin1String("postgresql") ? "QPSQL" : "QSQLITE",
                                                        "window");
            setUp(db);
            QSqlQuery q(db);
            if (db.open() && q.exec(QStringLiteral("SELECT COUNT(*) FROM units WHERE station = 'S%1' AND result <> '进行中'")
                                        .arg(Window))
                && q.next())
                ended = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase("window");
        return ended;
    };
    QTRY_COMPARE_WITH_TIMEOUT(windowUnitsEnded(), UnitsEach, 60000);
    stations[Window]->kill();
    stations[Window]->waitForFinished(10000);
    // Every serial number the devices hold, and who holds it.
    QHash<QString, QString> holder;
    for (int unit = 0; unit < Stations * UnitsEach; ++unit) {
        const QString serial = readBack(ports[unit]).value("0091").value(0);
        if (unit / UnitsEach != Window) {
            const QString line = out.split('\n').filter(ports[unit] + '\t').value(0);
            if (line.contains(QStringLiteral("\t通过\t"))) {
                QVERIFY2(serial.startsWith("WL5"), qPrintable(line));
            } else {
                QVERIFY2(line.contains(QStringLiteral("序列号：序列号 WL5")), qPrintable(out));
                QCOMPARE(serial, QStringLiteral("FACT0")); // nothing written
            }
        }
        if (serial != QLatin1String("FACT0")) {
            QVERIFY2(!holder.contains(serial), qPrintable(serial + " " + holder.value(serial) + " " + imeiOf(unit)));
            holder.insert(serial, imeiOf(unit));
        }
    }
    // The tables hold 2 * Stations + 2 serial numbers: each is on one unit.
    QCOMPARE(holder.size(), 2 * Stations + 2);
    // The store knows each one's single owner.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(store == QLatin1String("postgresql") ? "QPSQL" : "QSQLITE", "claims");
        setUp(db);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT serial, imei FROM claims"));
        QHash<QString, QString> claimed;
        while (q.next())
            claimed.insert(q.value(0).toString(), q.value(1).toString());
        QCOMPARE(claimed, holder);
    }
    QSqlDatabase::removeDatabase("claims");
}

// Two stations claiming the same serial numbers at once, each batch in
// another order (units end their reading in any order): both get answers,
// and each number goes to one of them. Taken in the order given, the two
// transactions waited for each other and the server ended one.
void TestProvision::claimsInAnyOrderEndWithOneOwnerEach()
{
    PgServer pg;
    QVERIFY(pg.start());
    {
        ProvisionRecords made;
        QString error;
        QVERIFY2(made.open(pg.url(), &error), qPrintable(error));
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        constexpr int Stations = 2, Units = 64;
        QVector<ClaimAnswer> answers[Stations];
        QString errors[Stations];
        bool done[Stations] = {};
        std::atomic<int> waiting{Stations};
        std::vector<std::thread> stations;
        for (int k = 0; k < Stations; ++k)
            stations.emplace_back([&, k] {
                ProvisionRecords store;
                QVector<UnitClaim> batch;
                for (int u = 0; u < Units; ++u) {
                    UnitClaim c;
                    c.claimSerial = true;
                    c.unit.imei = QStringLiteral("8690%1%2").arg(k).arg(attempt * Units + u, 10, 10, QLatin1Char('0'));
                    // Station 0 goes up the numbers, station 1 down.
                    const int n = k == 0 ? u : Units - 1 - u;
                    c.unit.serial = QStringLiteral("WD%1-%2").arg(attempt).arg(n, 3, 10, QLatin1Char('0'));
                    c.unit.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
                    batch << c;
                }
                if (!store.open(pg.url(), &errors[k]))
                    return;
                --waiting;
                while (waiting > 0)
                    std::this_thread::yield();
                done[k] = store.claim(batch, QStringLiteral("S%1").arg(k), &answers[k], &errors[k]);
            });
        for (std::thread &t : stations)
            t.join();
        QHash<QString, int> owners;
        for (int k = 0; k < Stations; ++k) {
            QVERIFY2(done[k], qPrintable(errors[k]));
            for (const ClaimAnswer &a : std::as_const(answers[k]))
                if (a.granted)
                    ++owners[a.serial];
        }
        QCOMPARE(owners.size(), 64);
        for (auto it = owners.cbegin(); it != owners.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }
}

// A station killed while it writes a unit: the unit was journalled (and its
// serial number claimed) before the first byte; the next run names it, and
// the store holds it as interrupted, with the serial number it may hold.
void TestProvision::killedRunLeavesATrace()
{
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    std::vector<std::unique_ptr<Simulator>> sims;
    QStringList ports;
    QVERIFY(plugInUnits(dir.path(), factory, 2, {"--slow", "100"}, &sims, &ports));
    QFile csv(dir.filePath("serials.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(QStringLiteral("IMEI,0091\n%1,WL6001\n%2,WL6002\n").arg(imeiOf(0), imeiOf(1)).toUtf8());
    csv.close();
    const QStringList table{"--access-code", kAccess, "--serials", csv.fileName()};
    QProcess run;
    run.start(QStringLiteral(DTUCTL_PATH), provisionArgs(dir.path(), table + QStringList{ports[0]}));
    // Killed once the unit is under way in the journal.
    auto underWay = [&] {
        int rows = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(dir.filePath("journal.sqlite"));
            db.setConnectOptions("QSQLITE_OPEN_READONLY");
            QSqlQuery q(db);
            if (db.open() && q.exec(QStringLiteral("SELECT COUNT(*) FROM outcomes WHERE result = '进行中'")) && q.next())
                rows = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase("peek");
        return rows;
    };
    QTRY_COMPARE_WITH_TIMEOUT(underWay(), 1, 20000);
    QTest::qWait(300); // into the writing
    ::kill(pid_t(run.processId()), SIGKILL);
    QVERIFY(run.waitForFinished(10000));
    QTest::qWait(2000); // the slow device's answer to the last write, sent to nobody

    // The next run names it, and the unit seen again keeps its serial number.
    const Run next = dtuctl(provisionArgs(dir.path(), table + QStringList{ports[0], ports[1]}));
    QVERIFY2(next.err.contains(QStringLiteral("上次运行在配置中途结束：1 台")), qPrintable(next.err));
    QVERIFY2(next.err.contains(QStringLiteral("%1\t%2\tWL6001").arg(ports[0], imeiOf(0))), qPrintable(next.err));
    QVERIFY2(next.exitCode == 0, qPrintable(next.out + next.err));
    QList<QStringList> stored =
        storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(dir.filePath("records.sqlite")); });
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, (QList<QStringList>{{imeiOf(0), "中断", "写入"}, {imeiOf(0), "通过", ""}, {imeiOf(1), "通过", ""}}));
    QCOMPARE(readBack(ports[0]).value("0091").value(0), QStringLiteral("WL6001"));
    // Named once: the run after finds nothing left.
    QVERIFY(!dtuctl(provisionArgs(dir.path(), {ports[1]})).err.contains(QStringLiteral("上次运行")));
}

// A device reached under two names (a link and its target) is one port:
// a run given both takes it once, and while one program has it open no
// other connection gets it, by either name.
void TestProvision::oneDeviceOneSession()
{
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    const QString link = dir.filePath("ttyOne");
    Simulator sim(dir.path(), {"--script", kExamples + "/script.js", "--config", factory, "--pty", "--imei", imeiOf(0),
                               "--slow", "150", "--link", link});
    QVERIFY(!sim.address.isEmpty());
    QCOMPARE(ProvisionStation::expand({link, sim.address}).size(), 1);
    QProcess run;
    run.start(QStringLiteral(DTUCTL_PATH), provisionArgs(dir.path(), {link, sim.address}));
    QVERIFY(run.waitForStarted());
    QTest::qWait(500); // the run has the device open
    for (const QString &name : {link, sim.address}) {
        const Run other = dtuctl({"--port", name, "--script", kExamples + "/script.js", "--config", factory,
                                  "--reply-timeout", "500", "status"});
        QVERIFY2(other.exitCode != 0 && other.err.contains(QStringLiteral("串口正被另一个连接或程序使用")),
                 qPrintable(other.out + other.err));
    }
    QVERIFY(run.waitForFinished(60000));
    const QStringList units = QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(units.size(), 1);
    QVERIFY2(units[0].contains(QStringLiteral("\t通过\t")), qPrintable(units[0]));
}

// A unit that says nothing fails at 识别 after the identity wait, not after
// the reply timeout the writes are given (here ten minutes: the run would
// not end within the test's wait).
void TestProvision::silentUnitIsToldWithinTheIdentityWait()
{
    QTemporaryDir dir;
    Simulator silent(dir.path(), {"--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt", "--pty",
                                  "--silent"});
    QVERIFY(!silent.address.isEmpty());
    QProcess run;
    QStringList args = provisionArgs(dir.path(), {silent.address});
    args[args.indexOf("--reply-timeout") + 1] = "600000";
    run.start(QStringLiteral(DTUCTL_PATH), args);
    QVERIFY(run.waitForFinished(120000));
    const QString line = QString::fromUtf8(run.readAllStandardOutput()).section('\n', 0, 0);
    QVERIFY2(line.section('\t', 5).startsWith(QStringLiteral("识别：DTU版本号读取失败")), qPrintable(line));
    QCOMPARE(run.exitCode(), 1);
}

void TestProvision::reportNamesTheSerialTheUnitHolds_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("serial"); // in the report and the store
    QTest::newRow("written and read back") << QStringList() << QStringLiteral("WL4001");
    QTest::newRow("every write refused") << QStringList{"--refuse-writes"} << QString();
    QTest::newRow("serial number not kept") << QStringList{"--unkept", "0091"} << QString();
}

// The serial number a report and the store give a unit is the one read back
// from it: none when it refused the writes or did not keep the number.
void TestProvision::reportNamesTheSerialTheUnitHolds()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, serial);
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    std::vector<std::unique_ptr<Simulator>> sims;
    QStringList ports;
    QVERIFY(plugInUnits(dir.path(), factory, 1, faults, &sims, &ports));
    QFile csv(dir.filePath("serials.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(QStringLiteral("IMEI,0091\n%1,WL4001\n").arg(imeiOf(0)).toUtf8());
    csv.close();
    const Run r = dtuctl(provisionArgs(dir.path(), {"--access-code", kAccess, "--serials", csv.fileName(), "--report",
                                                    dir.filePath("report.json"), ports[0]}));
    QCOMPARE(r.exitCode, serial.isEmpty() ? 1 : 0);
    QFile report(dir.filePath("report.json"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QJsonObject unit =
        QJsonDocument::fromJson(report.readAll()).object().value("devices").toArray().at(0).toObject();
    QCOMPARE(unit.value("serial").toString(), serial);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "serial");
    db.setDatabaseName(dir.filePath("records.sqlite"));
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec("SELECT serial FROM units") && q.next());
    QCOMPARE(q.value(0).toString(), serial);
    // The claim stays: the unit may have been given the number.
    QVERIFY(q.exec("SELECT imei FROM claims WHERE serial = 'WL4001'") && q.next());
    QCOMPARE(q.value(0).toString(), imeiOf(0));
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("serial");
}

void TestProvision::storeThatLostRecordsGetsThemAgain_data()
{
    QTest::addColumn<QString>("loss");
    QTest::newRow("emptied") << QStringLiteral("emptied");
    QTest::newRow("restored from an older copy") << QStringLiteral("restored");
}

// A store emptied, or put back from a copy older than the station's last
// deliveries: the station notices on its next connection and delivers what
// the store lacks again, serial numbers claimed included.
void TestProvision::storeThatLostRecordsGetsThemAgain()
{
    QFETCH(QString, loss);
    QTemporaryDir dir;
    const QString factory = writeFactoryFile(dir.path());
    const QString record = dir.filePath("records.sqlite");
    std::vector<std::unique_ptr<Simulator>> sims;
    QStringList ports;
    QVERIFY(plugInUnits(dir.path(), factory, 3, {}, &sims, &ports));
    QFile csv(dir.filePath("serials.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write(QStringLiteral("IMEI,0091\n%1,WL8001\n%2,WL8002\n%3,WL8003\n")
                  .arg(imeiOf(0), imeiOf(1), imeiOf(2))
                  .toUtf8());
    csv.close();
    const QStringList table{"--access-code", kAccess, "--serials", csv.fileName()};
    QCOMPARE(dtuctl(provisionArgs(dir.path(), table + QStringList{ports[0]})).exitCode, 0);
    QVERIFY(QFile::copy(record, dir.filePath("older.sqlite")));
    QCOMPARE(dtuctl(provisionArgs(dir.path(), table + QStringList{ports[1]})).exitCode, 0);
    if (loss == QLatin1String("restored")) {
        QVERIFY(QFile::remove(record));
        QVERIFY(QFile::copy(dir.filePath("older.sqlite"), record));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "wipe");
        db.setDatabaseName(record);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("DELETE FROM units"));
        QVERIFY(QSqlQuery(db).exec("DELETE FROM claims"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("wipe");
    }
    const Run after = dtuctl(provisionArgs(dir.path(), table + QStringList{ports[2]}));
    QCOMPARE(after.exitCode, 0);
    QVERIFY2(after.err.contains(QStringLiteral("记录库缺少已送达的 %1 条记录").arg(loss == QLatin1String("restored") ? 1 : 2)),
             qPrintable(after.err));
    QList<QStringList> stored = storedUnits("QSQLITE", [&](QSqlDatabase &db) { db.setDatabaseName(record); });
    std::sort(stored.begin(), stored.end());
    QCOMPARE(stored, (QList<QStringList>{{imeiOf(0), "通过", ""}, {imeiOf(1), "通过", ""}, {imeiOf(2), "通过", ""}}));
    // The serial numbers are claimed again, each by its unit.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "claims");
        db.setDatabaseName(record);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT serial, imei FROM claims"));
        QHash<QString, QString> claimed;
        while (q.next())
            claimed.insert(q.value(0).toString(), q.value(1).toString());
        QCOMPARE(claimed, (QHash<QString, QString>{{"WL8001", imeiOf(0)}, {"WL8002", imeiOf(1)}, {"WL8003", imeiOf(2)}}));
    }
    QSqlDatabase::removeDatabase("claims");
}

QTEST_MAIN(TestProvision)
#include "tst_provision.moc"
