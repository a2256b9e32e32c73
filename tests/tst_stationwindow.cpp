// The station window as a line runs it: simulated units appear on the
// watched ports, pass or fail, vanish and are replaced; the tiles, the
// counts and the record store follow. Runs offscreen and on a real X
// server.
#include "app/StationWindow.h"
#include "provision/ProvisionReport.h"

#include "Processes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString writeStationFile(const QString &dir, const QJsonObject &o)
{
    const QString path = QDir(dir).filePath("station.json");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(o).toJson());
    return path;
}

QJsonObject usualStation(const QString &dir)
{
    return QJsonObject{{"config", kExamples + "/wl260.txt"},
                       {"set", QJsonArray{"0034=120"}},
                       {"ports", QJsonArray{QDir(dir).filePath("ttyT*")}},
                       {"record", "records.sqlite"},
                       {"journal", "journal.sqlite"},
                       {"station", "line-7"}};
}

// A simulated unit with `imei` plugged in at `name` in `dir`.
std::unique_ptr<Simulator> plugIn(const QString &dir, const QString &name, const QString &imei,
                                  const QStringList &faults = {})
{
    return std::make_unique<Simulator>(dir, QStringList{"--script", kExamples + "/script.js", "--config",
                                                        kExamples + "/wl260.txt", "--pty", "--imei", imei, "--link",
                                                        QDir(dir).filePath(name)}
                                                + faults);
}

} // namespace

class TestStationWindow : public QObject
{
    Q_OBJECT
private slots:
    void unitsComeAndGo();
    void unpluggedUnitLeavesAnEmptyTile();
    void endedTileTellsHowItEnded_data();
    void endedTileTellsHowItEnded();
    void eachShiftWritesItsOwnReport();
    void shiftReportNames_data();
    void shiftReportNames();
    void unitWithoutARecordIsNotShownAsPassed();
    void stopCutsOffUnitsUnderWay();
    void checksLeaveTheWindowFree();
    void badStationFiles_data();
    void badStationFiles();
};

void TestStationWindow::unitsComeAndGo()
{
    QTemporaryDir dir;
    StationSettings settings;
    QString error;
    QVERIFY2(settings.load(writeStationFile(dir.path(), usualStation(dir.path())), &error), qPrintable(error));
    StationWindow w(settings);
    w.recordWaitMs = 2000;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.startShift());
    auto *button = w.findChild<QPushButton *>("StationStartStop");
    auto *counts = w.findChild<QLabel *>("StationCounts");

    auto good = plugIn(dir.path(), "ttyT0", "861000000000001");
    auto refusing = plugIn(dir.path(), "ttyT1", "861000000000002", {"--refuse-writes"});
    QVERIFY(!good->address.isEmpty() && !refusing->address.isEmpty());
    const QString port0 = dir.filePath("ttyT0"), port1 = dir.filePath("ttyT1");
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port0) && w.tile(port0)->state() == StationTile::State::Passed, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port1) && w.tile(port1)->state() == StationTile::State::Failed, 15000);
    QCOMPARE(w.tile(port0)->resultText(), QStringLiteral("通过"));
    QVERIFY(w.tile(port0)->imeiText().contains("861000000000001"));
    QCOMPARE(w.tile(port1)->resultText(), QStringLiteral("失败"));
    QVERIFY2(w.tile(port1)->reasonText().startsWith(QStringLiteral("写入：")), qPrintable(w.tile(port1)->reasonText()));

    // The good unit is taken off and another one put on its port.
    good.reset();
    QFile::remove(port0);
    QTest::qWait(800);
    auto next = plugIn(dir.path(), "ttyT0", "861000000000003");
    QVERIFY(!next->address.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port0)->imeiText().contains("861000000000003")
                                 && w.tile(port0)->state() == StationTile::State::Passed,
                             15000);
    QCOMPARE(counts->text(), QStringLiteral("通过 2    失败 1    跳过 0"));

    // A unit that answers slowly: its tile tells its IMEI while it is
    // still being written, not only at the end.
    auto slow = plugIn(dir.path(), "ttyT2", "861000000000004", {"--slow", "150"});
    QVERIFY(!slow->address.isEmpty());
    const QString port2 = dir.filePath("ttyT2");
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port2) && w.tile(port2)->imeiText().contains("861000000000004"), 15000);
    QCOMPARE(w.tile(port2)->state(), StationTile::State::Working);
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port2)->state() == StationTile::State::Passed, 15000);

    // Stop: the shift ends, every unit is in the store.
    button->click();
    QTRY_VERIFY(!w.isRunning());
    QCOMPARE(button->text(), QStringLiteral("开始"));
    int stored = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
        db.setDatabaseName(dir.filePath("records.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT COUNT(*) FROM units WHERE station = 'line-7'") && q.next());
        stored = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("check");
    QCOMPARE(stored, 4);
}

// A unit taken off its port takes everything of it off its tile: its
// green result and its IMEI, so that the unit put on next is not taken
// for one that passed. A port that blinks while its unit is being
// provisioned (a loose cable) leaves the tile to the unit's outcome.
void TestStationWindow::unpluggedUnitLeavesAnEmptyTile()
{
    QTemporaryDir dir;
    StationSettings settings;
    QString error;
    QVERIFY2(settings.load(writeStationFile(dir.path(), usualStation(dir.path())), &error), qPrintable(error));
    StationWindow w(settings);
    w.recordWaitMs = 2000;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.startShift());
    const QString port0 = dir.filePath("ttyT0"), port1 = dir.filePath("ttyT1");
    auto good = plugIn(dir.path(), "ttyT0", "861000000000011");
    QVERIFY(!good->address.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port0) && w.tile(port0)->state() == StationTile::State::Passed, 15000);
    QCOMPARE(w.tile(port0)->resultText(), QStringLiteral("通过"));
    QVERIFY(w.tile(port0)->imeiText().contains("861000000000011"));
    auto slow = plugIn(dir.path(), "ttyT1", "861000000000012", {"--slow", "300"});
    QVERIFY(!slow->address.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port1) && w.tile(port1)->imeiText().contains("861000000000012"), 15000);
    QCOMPARE(w.tile(port1)->state(), StationTile::State::Working);

    // Both ports go at once: the station sees them gone in one look.
    good.reset();
    QFile::remove(port0);
    QVERIFY(QFile::remove(port1));
    StationTile *emptied = w.tile(port0);
    QTRY_VERIFY_WITH_TIMEOUT(emptied->state() == StationTile::State::Waiting, 15000);
    QVERIFY(QFile::link(slow->address, port1));
    QCOMPARE(emptied->resultText(), QStringLiteral("等待设备"));
    QVERIFY2(!emptied->imeiText().contains("861000000000011"), qPrintable(emptied->imeiText()));
    QCOMPARE(emptied->stepText(), QString());
    QCOMPARE(emptied->reasonText(), QString());
    // The unit whose cable blinked goes on and its tile shows how it ended.
    QVERIFY(w.tile(port1)->state() != StationTile::State::Waiting);
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port1)->state() == StationTile::State::Passed, 60000);
    QVERIFY(w.tile(port1)->imeiText().contains("861000000000012"));
    // The counts are the shift's: a tile emptied takes nothing off them.
    QCOMPARE(w.passedCount(), 2);
    w.stopShift();
}

void TestStationWindow::endedTileTellsHowItEnded_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("seenBefore"); // a unit with its IMEI passed earlier in the shift
    QTest::addColumn<StationTile::State>("state");
    QTest::addColumn<QString>("stepLine"); // how the step line begins
    QTest::addColumn<int>("passed");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("skipped");
    QTest::newRow("passes") << QStringList{} << false << StationTile::State::Passed << QStringLiteral("用时 ") << 1
                            << 0 << 0;
    QTest::newRow("says nothing") << QStringList{"--silent"} << false << StationTile::State::Failed
                                  << QStringLiteral("失败步骤：识别") << 0 << 1 << 0;
    QTest::newRow("refuses the writes") << QStringList{"--refuse-writes"} << false << StationTile::State::Failed
                                        << QStringLiteral("失败步骤：写入") << 0 << 1 << 0;
    QTest::newRow("leaves a row out of the read-back") << QStringList{"--omit", "0034"} << false
                                                       << StationTile::State::Failed
                                                       << QStringLiteral("失败步骤：校验") << 0 << 1 << 0;
    QTest::newRow("provisioned earlier in the shift") << QStringList{} << true << StationTile::State::Skipped
                                                      << QStringLiteral("用时 ") << 1 << 0 << 1;
}

// A unit that ended says so on its tile: one that failed names the step
// it failed at, by the name the report gives it, and no step as under
// way (not even one whose news comes late); the counts tell passed,
// failed and skipped apart.
void TestStationWindow::endedTileTellsHowItEnded()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, seenBefore);
    QFETCH(StationTile::State, state);
    QFETCH(QString, stepLine);
    QFETCH(int, passed);
    QFETCH(int, failed);
    QFETCH(int, skipped);
    QTemporaryDir dir;
    StationSettings settings;
    QString error;
    QVERIFY2(settings.load(writeStationFile(dir.path(), usualStation(dir.path())), &error), qPrintable(error));
    StationWindow w(settings);
    w.recordWaitMs = 2000;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.startShift());
    const QString imei = QStringLiteral("861000000000021");
    std::unique_ptr<Simulator> earlier;
    if (seenBefore) {
        earlier = plugIn(dir.path(), "ttyT9", imei);
        QVERIFY(!earlier->address.isEmpty());
        const QString port9 = dir.filePath("ttyT9");
        QTRY_VERIFY_WITH_TIMEOUT(w.tile(port9) && w.tile(port9)->state() == StationTile::State::Passed, 15000);
    }
    auto unit = plugIn(dir.path(), "ttyT0", imei, faults);
    QVERIFY(!unit->address.isEmpty());
    const QString port0 = dir.filePath("ttyT0");
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port0) && w.tile(port0)->state() != StationTile::State::Working, 30000);
    StationTile *tile = w.tile(port0);
    QCOMPARE(tile->state(), state);
    const QString ended = tile->stepText();
    QVERIFY2(ended.startsWith(stepLine) && !ended.contains(QStringLiteral("…")), qPrintable(ended));
    if (state == StationTile::State::Failed) {
        const QString step = stepLine.section(QStringLiteral("："), 1);
        QVERIFY2(tile->reasonText().startsWith(step + QStringLiteral("：")), qPrintable(tile->reasonText()));
    }
    // A step of the unit told after its outcome changes nothing.
    tile->stepBegins(QStringLiteral("写入"), imei);
    QCOMPARE(tile->stepText(), ended);
    QCOMPARE(tile->state(), state);

    QCOMPARE(w.passedCount(), passed);
    QCOMPARE(w.failedCount(), failed);
    QCOMPARE(w.skippedCount(), skipped);
    QCOMPARE(w.findChild<QLabel *>("StationCounts")->text(),
             QStringLiteral("通过 %1    失败 %2    跳过 %3").arg(passed).arg(failed).arg(skipped));
    w.stopShift();
}

// 开始 after 停止 starts a shift with a report of its own, beside the
// last one's, which stays as that shift left it.
void TestStationWindow::eachShiftWritesItsOwnReport()
{
    QTemporaryDir dir;
    QJsonObject o = usualStation(dir.path());
    o.insert("report", "shift.csv");
    StationSettings settings;
    QString error;
    QVERIFY2(settings.load(writeStationFile(dir.path(), o), &error), qPrintable(error));
    StationWindow w(settings);
    w.recordWaitMs = 2000;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *shown = w.findChild<QLabel *>("StationReport");
    const QString port0 = dir.filePath("ttyT0");
    auto unit = plugIn(dir.path(), "ttyT0", "861000000000031");
    QVERIFY(!unit->address.isEmpty());

    auto shift = [&](QString *path, QByteArray *written) {
        QVERIFY(w.startShift());
        *path = w.reportPath();
        QVERIFY2(shown->isVisible() && shown->text().contains(QDir::toNativeSeparators(*path)),
                 qPrintable(shown->text()));
        QTRY_VERIFY_WITH_TIMEOUT(w.tile(port0) && w.tile(port0)->state() == StationTile::State::Passed, 15000);
        w.stopShift();
        QFile f(*path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(*path));
        *written = f.readAll();
    };
    QString first, second;
    QByteArray firstWritten, secondWritten;
    shift(&first, &firstWritten);
    if (QTest::currentTestFailed())
        return;
    shift(&second, &secondWritten);
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(first != second, qPrintable(first));
    for (const QString &path : {first, second}) {
        const QFileInfo info(path);
        QCOMPARE(info.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        QVERIFY2(info.fileName().startsWith(QStringLiteral("shift-line-7-")) && info.suffix() == QLatin1String("csv"),
                 qPrintable(path));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath("shift.csv")));
    // Each report holds its own shift's unit; the first is as it was.
    for (const QByteArray &written : {firstWritten, secondWritten})
        QCOMPARE(written.count("861000000000031"), 1);
    QFile again(first);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), firstWritten);
}

void TestStationWindow::shiftReportNames_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QStringList>("there"); // files already there; "@NAME": a link to nothing
    QTest::addColumn<QString>("expected");
    const QString stamp = QStringLiteral("20261214-141502");
    QTest::newRow("plain") << "shift.csv" << "line-7" << QStringList{} << "shift-line-7-" + stamp + ".csv";
    QTest::newRow("JSON") << "shift.json" << "line-7" << QStringList{} << "shift-line-7-" + stamp + ".json";
    QTest::newRow("no extension") << "shift" << "line-7" << QStringList{} << "shift-line-7-" + stamp;
    QTest::newRow("dots in the name") << "shift.v2.csv" << "a.b" << QStringList{} << "shift.v2-a.b-" + stamp + ".csv";
    QTest::newRow("folder separators") << "shift.csv" << "hall/2\\bench" << QStringList{}
                                       << "shift-hall_2_bench-" + stamp + ".csv";
    QTest::newRow("blanks") << "shift.csv" << "bench 3\tA" << QStringList{} << "shift-bench_3_A-" + stamp + ".csv";
    QTest::newRow("reserved characters") << "shift.csv" << "a:b*c?\"<>|%1" << QStringList{}
                                         << "shift-a_b_c______1-" + stamp + ".csv";
    QTest::newRow("letters of any script") << "shift.csv" << "一号线" << QStringList{}
                                           << "shift-一号线-" + stamp + ".csv";
    QTest::newRow("no station") << "shift.csv" << "" << QStringList{} << "shift-" + stamp + ".csv";
    QTest::newRow("taken") << "shift.csv" << "line-7" << QStringList{"shift-line-7-" + stamp + ".csv"}
                           << "shift-line-7-" + stamp + "-2.csv";
    QTest::newRow("taken twice") << "shift.csv" << "line-7"
                                 << QStringList{"shift-line-7-" + stamp + ".csv", "shift-line-7-" + stamp + "-2.csv"}
                                 << "shift-line-7-" + stamp + "-3.csv";
    QTest::newRow("taken by a link to nothing") << "shift.csv" << "line-7"
                                                << QStringList{"@shift-line-7-" + stamp + ".csv"}
                                                << "shift-line-7-" + stamp + "-2.csv";
    QTest::newRow("another station's") << "shift.csv" << "line-7"
                                       << QStringList{"shift-line-8-" + stamp + ".csv", "shift.csv"}
                                       << "shift-line-7-" + stamp + ".csv";
}

// The name of a shift's report: the station's file name, the station and
// the start, in the station file's folder, never one that is there.
void TestStationWindow::shiftReportNames()
{
    QFETCH(QString, base);
    QFETCH(QString, station);
    QFETCH(QStringList, there);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QDir folder(dir.path());
    for (const QString &name : there) {
        if (name.startsWith('@')) {
            QVERIFY(QFile::link(folder.filePath("gone"), folder.filePath(name.mid(1))));
            continue;
        }
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QDateTime start(QDate(2026, 12, 14), QTime(14, 15, 2));
    QCOMPARE(provisionreport::shiftPath(folder.filePath(base), station, start), folder.filePath(expected));
}

// The station's journal locked by another program: the unit that passed
// has no record, so it is shown as not recorded and counted as failed, the
// window says it takes no new unit, and the next shift starts with clean
// tiles.
void TestStationWindow::unitWithoutARecordIsNotShownAsPassed()
{
    QTemporaryDir dir;
    StationSettings settings;
    QString error;
    QVERIFY2(settings.load(writeStationFile(dir.path(), usualStation(dir.path())), &error), qPrintable(error));
    StationWindow w(settings);
    w.recordWaitMs = 0;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.startShift());
    auto *title = w.findChild<QLabel *>("StationTitle");
    auto *counts = w.findChild<QLabel *>("StationCounts");
    auto *problem = w.findChild<QLabel *>("StationProblem");
    QVERIFY(!problem->isVisible());
    QProcess locker;
    locker.start("python3", {"-c", "import sqlite3,sys,time\n"
                                   "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                                   "c.execute('BEGIN EXCLUSIVE')\nprint('locked',flush=True)\ntime.sleep(60)",
                             dir.filePath("journal.sqlite")});
    QVERIFY(locker.waitForReadyRead(10000));
    auto first = plugIn(dir.path(), "ttyT0", "861000000000001");
    QVERIFY(!first->address.isEmpty());
    const QString port0 = dir.filePath("ttyT0");
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port0) && w.tile(port0)->state() == StationTile::State::Failed, 20000);
    QCOMPARE(w.tile(port0)->resultText(), QStringLiteral("未记录"));
    QCOMPARE(counts->text(), QStringLiteral("通过 0    失败 1    跳过 0"));
    QVERIFY(problem->isVisible());
    QVERIFY2(problem->text().startsWith(QStringLiteral("已暂停")), qPrintable(problem->text()));
    // A unit put on meanwhile waits.
    auto second = plugIn(dir.path(), "ttyT1", "861000000000002");
    QVERIFY(!second->address.isEmpty());
    QTest::qWait(1500);
    QVERIFY(!w.tile(dir.filePath("ttyT1")));
    locker.kill();
    locker.waitForFinished();

    w.stopShift();
    QVERIFY(!problem->isVisible());
    QVERIFY(title->text().contains(QStringLiteral("已停止")));
    // The next shift shows its own units only: the old tile is gone, and
    // both units are taken afresh.
    const QPointer<StationTile> old = w.tile(port0);
    QVERIFY(w.startShift());
    QVERIFY(old.isNull());
    QVERIFY(!title->text().contains(QStringLiteral("已停止")));
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(dir.filePath("ttyT1")) && w.tile(dir.filePath("ttyT1"))->state() == StationTile::State::Passed,
                             20000);
    w.stopShift();
}

// The checks before a shift (a large serial number table here; a record
// store that does not answer in the field) run while the window goes on.
// 停止 does not wait for the units under way: each ends at once, shown and
// recorded as interrupted at the step it had reached.
void TestStationWindow::stopCutsOffUnitsUnderWay()
{
    QTemporaryDir dir;
    StationSettings settings;
    QString error;
    QVERIFY2(settings.load(writeStationFile(dir.path(), usualStation(dir.path())), &error), qPrintable(error));
    StationWindow w(settings);
    w.recordWaitMs = 5000;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.startShift());
    // Slow enough that its writing would take minutes.
    auto unit = plugIn(dir.path(), "ttyT0", QStringLiteral("861000000000031"), {"--slow", "400"});
    QVERIFY(!unit->address.isEmpty());
    const QString port = dir.filePath("ttyT0");
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port) && w.tile(port)->stepText().startsWith(QStringLiteral("读取")), 30000);
    w.stopShift();
    QVERIFY(!w.isRunning());
    QCOMPARE(w.tile(port)->resultText(), QStringLiteral("中断"));
    QVERIFY2(w.tile(port)->reasonText().startsWith(QStringLiteral("读取：工位停止时配置未完成")),
             qPrintable(w.tile(port)->reasonText()));
    QCOMPARE(w.failedCount(), 1);
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "cut");
    db.setDatabaseName(dir.filePath("records.sqlite"));
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec("SELECT result, step FROM units") && q.next());
    QCOMPARE(q.value(0).toString() + ' ' + q.value(1).toString(), QStringLiteral("中断 读取"));
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("cut");
}

void TestStationWindow::checksLeaveTheWindowFree()
{
    QTemporaryDir dir;
    QFile table(dir.filePath("serials.csv"));
    QVERIFY(table.open(QIODevice::WriteOnly));
    QByteArray rows = "IMEI,0091\n";
    for (int i = 0; i < 100000; ++i)
        rows += QByteArray::number(860000000000000LL + i) + ",WL" + QByteArray::number(1000000 + i) + '\n';
    table.write(rows);
    table.close();
    QJsonObject o = usualStation(dir.path());
    o.insert("serials", "serials.csv");
    o.insert("accessCode", "kerbolitan");
    StationSettings settings;
    QString error;
    QVERIFY2(settings.load(writeStationFile(dir.path(), o), &error), qPrintable(error));
    StationWindow w(settings);
    w.recordWaitMs = 0;
    w.show();
    int ticks = 0;
    QTimer beat;
    connect(&beat, &QTimer::timeout, this, [&] { ++ticks; });
    beat.start(5);
    QVERIFY(w.startShift());
    beat.stop();
    QVERIFY2(ticks > 0, "the window's thread stood still during the checks");
    w.stopShift();
}

void TestStationWindow::badStationFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("{config: ") << QString();
    QTest::newRow("no parameter file") << QByteArray(R"({"ports": ["/dev/ttyUSB*"]})") << QStringLiteral("config");
    QTest::newRow("no ports") << QByteArray(R"({"config": "wl260.txt"})") << QStringLiteral("ports");
    QTest::newRow("ports not a list") << QByteArray(R"({"config": "wl260.txt", "ports": "/dev/ttyUSB0"})")
                                      << QStringLiteral("ports");
    QTest::newRow("unknown policy") << QByteArray(R"({"config": "wl260.txt", "ports": ["x"], "storeAway": "wait"})")
                                    << QStringLiteral("storeAway");
}

// A station file that cannot be used says why, naming the file; the window
// never opens on half a description.
void TestStationWindow::badStationFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QFile f(dir.filePath("station.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    StationSettings settings;
    QString error;
    QVERIFY(!settings.load(f.fileName(), &error));
    QVERIFY2(error.contains(f.fileName()) && error.contains(message), qPrintable(error));
}

QTEST_MAIN(TestStationWindow)
#include "tst_stationwindow.moc"
