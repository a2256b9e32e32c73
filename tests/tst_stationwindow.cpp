// The station window as a line runs it: simulated units appear on the
// watched ports, pass or fail, vanish and are replaced; the tiles, the
// counts and the record store follow. Runs offscreen and on a real X
// server.
#include "app/StationWindow.h"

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
    void unitWithoutARecordIsNotShownAsPassed();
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
    QVERIFY2(w.tile(port1)->reasonText().startsWith(QStringLiteral("写入参数：")), qPrintable(w.tile(port1)->reasonText()));

    // The good unit is taken off and another one put on its port.
    good.reset();
    QFile::remove(port0);
    QTest::qWait(800);
    auto next = plugIn(dir.path(), "ttyT0", "861000000000003");
    QVERIFY(!next->address.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(w.tile(port0)->imeiText().contains("861000000000003")
                                 && w.tile(port0)->state() == StationTile::State::Passed,
                             15000);
    QCOMPARE(counts->text(), QStringLiteral("通过 2    失败 1"));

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
    QCOMPARE(counts->text(), QStringLiteral("通过 0    失败 1"));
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
