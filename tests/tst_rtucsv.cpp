/*
 * Checks the CSV export of RTU readings byte for byte: the header line, one row's text, a whole
 * file written at once, and an appender that adds rows as they come. Small helpers build a reading
 * from three initializer lists, read a file back and plant a file. Each test can then compare the
 * bytes on disk with the mark, the header and rtucsv::row output joined in order. Data rows cover
 * rounding to three decimals, values that are not numbers, and bytes above one. The failure cases
 * check that the error names the path and that nothing else on disk changes.
 */
#include "rtu/RtuCsv.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

// The CSV file of RTU readings: what a spreadsheet gets, byte for byte.
namespace {

// Expected at the very start of every file that write and Appender::open produce, ahead of the
// header; the header test compares header() with kHeader alone, so header() must not include it.
const QByteArray kBom("\xEF\xBB\xBF");
// Seventeen columns: time, eight analogue, four digital in and four digital out, each line ended
// by CR LF; converted to UTF-8 so the non-ASCII time heading has the bytes the exporter must emit.
const QByteArray kHeader = QStringLiteral("时间,AIN0,AIN1,AIN2,AIN3,AIN4,AIN5,AIN6,AIN7,DI1,DI2,DI3,DI4,DO1,DO2,DO3,DO4\r\n").toUtf8();

// Copies only as many values as each list holds, so a short list such as {1} sets the first
// channel and leaves the rest as a default RtuReading has them; no list may be longer than its
// array, since std::copy does no bounds check.
RtuReading reading(const QDateTime &time, std::initializer_list<float> ain, std::initializer_list<quint8> di,
                   std::initializer_list<quint8> dout)
{
    RtuReading r;
    r.time = time;
    std::copy(ain.begin(), ain.end(), r.values.analogue);
    std::copy(di.begin(), di.end(), r.values.digitalIn);
    std::copy(dout.begin(), dout.end(), r.values.digitalOut);
    return r;
}

// Gives a marker text instead of an empty array when the file cannot be opened, so a missing file
// never compares equal to an expected content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// True only if the file opened and every byte went out; WriteOnly truncates an existing file
// first.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// 45 ms into the second, so rows show the milliseconds zero-padded to three digits as .045.
const QDateTime kMorning(QDate(2024, 3, 5), QTime(7, 8, 9, 45));

} // namespace

// Lets RtuReading serve as a column type in the data-driven rows test.
Q_DECLARE_METATYPE(RtuReading)

class TestRtuCsv : public QObject
{
    Q_OBJECT
private slots:
    void header();
    void rows_data();
    void rows();
    void writeWholeFile();
    void writeFailureKeepsTarget_data();
    void writeFailureKeepsTarget();
    void appenderKeepsEveryRowOnDisk();
    void appenderRefusesUnwritablePath();
};

void TestRtuCsv::header()
{
    QCOMPARE(rtucsv::header(), kHeader);
}

void TestRtuCsv::rows_data()
{
    QTest::addColumn<RtuReading>("reading");
    QTest::addColumn<QString>("row");
    // NaN and both infinities must come out as the words nan, inf and -inf instead of spoiling the
    // row.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Every analogue value prints with exactly three decimals (1.5 becomes 1.500, 10.25 becomes
    // 10.250), and DI and DO bytes follow as plain integers.
    QTest::newRow("the test slave's registers")
        << reading(kMorning, {1.5f, 3.0f, 25.0f, -2.0f, 10.25f, 0.0f, 19.75f, 7.5f}, {1, 0, 2, 1}, {1, 0, 2, 0})
        << "2024-03-05 07:08:09.045,1.500,3.000,25.000,-2.000,10.250,0.000,19.750,7.500,1,0,2,1,1,0,2,0";
    // The log's rounding: a tie that is exact in binary goes up, a float
    // just below a tie goes down, negative zero shows as zero.
    QTest::newRow("rounding as the log rounds")
        << reading(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)),
                   {0.0625f, 2.0005f, -0.0f, 0.1875f, 123456.789f, -0.0004f, 1e10f, 0.0005f}, {0, 0, 0, 0},
                   {0, 0, 0, 0})
        << "2024-12-31 23:59:59.999,0.063,2.000,0.000,0.188,123456.789,-0.000,10000000000.000,0.001,0,0,0,0,0,0,0,0";
    // Seven hours back moves 07:08:09.045 to 00:08:09.045; bytes print in decimal without
    // clamping, so 0xFF is 255, 0x10 is 16 and 0x80 is 128.
    QTest::newRow("values that are no numbers, bytes beyond 0 and 1")
        << reading(kMorning.addSecs(-7 * 3600), {nan, inf, -inf, 1, 2, 3, 4, 5}, {0xFF, 0x10, 1, 0},
                   {0x80, 0, 0, 0x01})
        << "2024-03-05 00:08:09.045,nan,inf,-inf,1.000,2.000,3.000,4.000,5.000,255,16,1,0,128,0,0,1";
}

void TestRtuCsv::rows()
{
    QFETCH(RtuReading, reading);
    QFETCH(QString, row);
    // row() returns UTF-8 bytes already ending in CR LF, and the table rows leave that ending out,
    // so it is added here.
    QCOMPARE(QString::fromUtf8(rtucsv::row(reading)), row + "\r\n");
}

void TestRtuCsv::writeWholeFile()
{
    QTemporaryDir dir;
    // A non-ASCII file name checks that the path reaches the file system intact.
    const QString path = dir.filePath(QStringLiteral("读数.csv"));
    // An older, longer export: nothing of it may remain.
    QVERIFY(putFile(path, QByteArray(4096, 'x')));
    // The expected bytes are built from row() itself, so this test checks the mark, the header,
    // the order and the truncation of the old file, not number formatting.
    const QVector<RtuReading> readings{
        reading(kMorning, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 0, 1, 0}, {0, 1, 0, 1}),
        reading(kMorning.addMSecs(1500), {-1, -2, -3, -4, -5, -6, -7, -8}, {0, 1, 0, 1}, {1, 0, 1, 0}),
    };
    QString error;
    QVERIFY2(rtucsv::write(path, readings, &error), qPrintable(error));
    QCOMPARE(fileBytes(path), kBom + kHeader + rtucsv::row(readings[0]) + rtucsv::row(readings[1]));
    // No readings: a file a spreadsheet still opens, with its header.
    QVERIFY(rtucsv::write(path, {}, &error));
    QCOMPARE(fileBytes(path), kBom + kHeader);
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("读数.csv")});
}

void TestRtuCsv::writeFailureKeepsTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("missing folder") << "missing/readings.csv";
    // A directory with the target's name: writing must fail and leave the file inside it alone.
    QTest::newRow("a folder in the way") << "folder";
}

void TestRtuCsv::writeFailureKeepsTarget()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    // Made for both rows, so the file in the folder can be checked as unchanged wherever the
    // target points.
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(putFile(dir.filePath("folder/inside.csv"), "kept"));
    const QString path = dir.filePath(target);
    QString error;
    QVERIFY(!rtucsv::write(path, {reading(kMorning, {1}, {1}, {1})}, &error));
    // The message must contain the full path exactly as the caller passed it.
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(fileBytes(dir.filePath("folder/inside.csv")), QByteArray("kept"));
    // No regular file may appear at the target; in the folder row it stays a directory.
    QVERIFY(!QFileInfo(path).isFile());
}

void TestRtuCsv::appenderKeepsEveryRowOnDisk()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("series.csv");
    // Planted content that open() must discard: an appender starts a new series and never
    // continues an old one.
    QVERIFY(putFile(path, "an earlier series\r\n1,2,3\r\n"));
    rtucsv::Appender csv;
    QString error;
    QVERIFY2(csv.open(path, &error), qPrintable(error));
    QVERIFY(csv.isOpen());
    // Emptied, then the mark and the header are on disk before any row.
    QByteArray expected = kBom + kHeader;
    QCOMPARE(fileBytes(path), expected);
    for (int k = 0; k < 3; ++k) {
        // Each reading is one second after the last; expected grows by row(r), so each append must
        // reach the file at once and in order.
        const RtuReading r = reading(kMorning.addSecs(k), {float(k), float(k) / 8}, {quint8(k)}, {quint8(k % 2)});
        QVERIFY2(csv.append(r, &error), qPrintable(error));
        expected += rtucsv::row(r);
        // Read by another handle while the appender stays open: what an
        // interrupted run leaves behind.
        QCOMPARE(fileBytes(path), expected);
    }
}

void TestRtuCsv::appenderRefusesUnwritablePath()
{
    QTemporaryDir dir;
    rtucsv::Appender csv;
    QString error;
    const QString path = dir.filePath("missing/series.csv");
    QVERIFY(!csv.open(path, &error));
    QVERIFY(!csv.isOpen());
    QVERIFY2(error.contains(path), qPrintable(error));
    // Cleared so the check below proves that append itself writes a message on a closed appender.
    error.clear();
    QVERIFY(!csv.append(reading(kMorning, {1}, {1}, {1}), &error));
    QVERIFY(!error.isEmpty());
}

// Builds a main without a GUI application, since no widget is used.
QTEST_GUILESS_MAIN(TestRtuCsv)
#include "tst_rtucsv.moc"
