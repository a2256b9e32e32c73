// Comparing parameter sets: a list against another file, a file against
// what a device holds, and a write proved by reading it back.
#include "app/CompareWindow.h"
#include "app/MainWindow.h"
#include "app/PanelStatusBar.h"
#include "app/TrafficView.h"
#include "params/ParameterComparison.h"
#include "params/ParameterEdits.h"
#include "params/ParameterTable.h"
#include "session/Session.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "FieldKitSupport.h"
#include "Processes.h"

// Runs the comparison model directly on tables, then the dtuctl command line against a simulated
// device, then the same comparing, writing and verifying through the main window.
class TestCompare : public QObject
{
    Q_OBJECT
private slots:
    void rowNeverReadIsNotVerifiableAnywhere();
    void fileAgainstFile_data();
    void fileAgainstFile();
    void dtuctlDiffAgainstDevice_data();
    void dtuctlDiffAgainstDevice();
    void dtuctlDiffThatCannotCompare_data();
    void dtuctlDiffThatCannotCompare();
    void dtuctlWriteVerify_data();
    void dtuctlWriteVerify();
    void compareWriteAndVerifyInTheWindow();
};

namespace {

// "NUMBER=HEX" rows ("-" for a row without a value); a header row as "#".
void fill(ParameterTable &t, const QStringList &rows)
{
    for (const QString &r : rows) {
        ParameterRow row;
        // A "#" row is appended as an empty ParameterRow, with no number, name or value.
        if (r != QLatin1String("#")) {
            row.number = r.section('=', 0, 0);
            row.name = QStringLiteral("name ") + row.number;
            const QString hex = r.section('=', 1);
            // A "-" value leaves hexValue empty, so the row has no value. Any other value gets the
            // prefix, so "0031=c0a8" gives number 0031, name "name 0031" and value "HEX:c0a8".
            row.hexValue = hex == QLatin1String("-") ? QString() : QStringLiteral("HEX:") + hex;
        }
        t.appendRow(row);
    }
}

QString stateName(RowComparison::State s)
{
    // Gives the wording the expected rows use; a value outside the five states yields an empty
    // string.
    switch (s) {
    case RowComparison::State::Same: return "same";
    case RowComparison::State::Different: return "different";
    case RowComparison::State::OnlyMine: return "only mine";
    case RowComparison::State::OnlyTheirs: return "only theirs";
    case RowComparison::State::NotReported: return "not reported";
    }
    return {};
}

} // namespace

// Every expected list puts the rows that are not the same first and the same rows after them, each
// group in rising number order. QCOMPARE checks this against the comparison's row order.
void TestCompare::fileAgainstFile_data()
{
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QStringList>("theirs");
    QTest::addColumn<bool>("device");
    QTest::addColumn<QStringList>("expected"); // "NUMBER state", in the order shown
    // The header row gets no row of its own, and c0a8 counts as equal to C0A8.
    QTest::newRow("equal, letter case of the digits ignored")
        << QStringList{"#", "0030=00", "0031=c0a8"} << QStringList{"0030=00", "0031=C0A8"} << false
        << QStringList{"0030 same", "0031 same"};
    QTest::newRow("changed, added and removed rows; differing first")
        << QStringList{"0030=00", "0031=01", "0032=1F90", "0034=00F0"}
        << QStringList{"0030=00", "0032=1F91", "0034=00F0", "0040=E100"} << false
        << QStringList{"0031 only mine", "0032 different", "0040 only theirs", "0030 same", "0034 same"};
    // A value against no value is Different, while no value on both sides is Same.
    QTest::newRow("a value against none")
        << QStringList{"0030=00", "0064=-"} << QStringList{"0030=-", "0064=-"} << false
        << QStringList{"0030 different", "0064 same"};
    // With the device flag, a row where mine has a value and the device side is empty is
    // NotReported (0091), not Different as in the file row above. 0064, empty on both sides, stays
    // Same.
    QTest::newRow("device: a row left out of its reply, one it keeps otherwise")
        << QStringList{"0030=00", "0034=012C", "0064=-", "0091=41"} << QStringList{"0030=00", "0034=00F0", "0064=-", "0091=-"}
        << true << QStringList{"0034 different", "0091 not reported", "0030 same", "0064 same"};
    // Against a device only mine's numbers are looked at, so 00FF gets no row. In file mode, by
    // contrast, a number that only theirs has is OnlyTheirs (0040 above).
    QTest::newRow("device: numbers the list does not have are not compared")
        << QStringList{"0030=00"} << QStringList{"0030=00", "00FF=01"} << true << QStringList{"0030 same"};
    // Mine holds 0030 as 00 and then as 01, and the one resulting row is Same against 00, so the
    // first of the duplicates is the one compared.
    QTest::newRow("a number twice in a list counts once")
        << QStringList{"0030=00", "0030=01"} << QStringList{"0030=00"} << false << QStringList{"0030 same"};
}

void TestCompare::fileAgainstFile()
{
    QFETCH(QStringList, mine);
    QFETCH(QStringList, theirs);
    QFETCH(bool, device);
    QFETCH(QStringList, expected);
    ParameterTable a, b;
    fill(a, mine);
    fill(b, theirs);
    const ParameterComparison c = ParameterComparison::compare(a, b, device);
    QStringList seen;
    for (const RowComparison &r : c.rows)
        seen << r.number + ' ' + stateName(r.state);
    QCOMPARE(seen, expected);
    // Every expected row not ending in "same" is counted: 3 in the changed, added and removed row.
    // differingNumbers must hold as many numbers.
    const int differing = int(std::count_if(expected.cbegin(), expected.cend(), [](const QString &e) { return !e.endsWith("same"); }));
    QCOMPARE(c.differing(), differing);
    QCOMPARE(c.differingNumbers().size(), differing);
}

// simulator holds options for the simulated device; each edit is a FROM=TO byte replacement made
// in the copied file before the diff.
void TestCompare::dtuctlDiffAgainstDevice_data()
{
    QTest::addColumn<QStringList>("simulator"); // the device's own options
    QTest::addColumn<QStringList>("edits");      // made to the file's copy before the diff
    QTest::addColumn<QStringList>("differing");
    QTest::newRow("the device holds the file") << QStringList{} << QStringList{} << QStringList{};
    // The edits change two quoted HEX values in the copy. The file then holds 300 where the device
    // holds 240 for 0034 (checked below), and 0032 differs too.
    QTest::newRow("two values the device does not have")
        << QStringList{} << QStringList{"\"HEX:00F0\"=\"HEX:012C\"", "\"HEX:1F90\"=\"HEX:1F91\""}
        << QStringList{"0032", "0034"};
    // --omit 0035 makes the device leave that row out. The file has a value there, so the row
    // differs and is printed with an empty device column.
    QTest::newRow("a row the device leaves out") << QStringList{"--omit", "0035"} << QStringList{} << QStringList{"0035"};
    // Told first with another value, then with the file's: not the same.
    QTest::newRow("a row the device tells two ways") << QStringList{"--contradict", "0035"} << QStringList{}
                                                     << QStringList{"0035"};
}

void TestCompare::dtuctlDiffAgainstDevice()
{
    QFETCH(QStringList, simulator);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, differing);
    QTemporaryDir dir;
    // The config and its companion wl260-io.txt are copied side by side into a temporary folder,
    // so the edits never touch the shared examples.
    QFile::copy(kExamples + "/wl260.txt", dir.filePath("mine.txt"));
    QFile::copy(kExamples + "/wl260-io.txt", dir.filePath("wl260-io.txt"));
    QFile f(dir.filePath("mine.txt"));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray text = f.readAll();
    for (const QString &e : edits)
        text.replace(e.section('=', 0, 0).toUtf8(), e.section('=', 1).toUtf8());
    // Truncating before the write replaces the whole file; otherwise a shorter text would leave
    // old bytes at its end.
    f.resize(0);
    f.write(text);
    f.close();
    Simulator sim(simulator);
    QVERIFY(!sim.address.isEmpty());
    const Run r = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "--config", dir.filePath("mine.txt"), "diff"});
    // Exit 0 means no row differs and 1 means some do; standard error is shown if the code is
    // wrong.
    QVERIFY2(r.exitCode == (differing.isEmpty() ? 0 : 1), qPrintable(r.err));
    // The output is the rows that differ, nothing else: number, name, the
    // file's value, the device's.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QStringList numbers;
    for (const QString &l : lines) {
        QCOMPARE(l.split('\t').size(), 4);
        numbers << l.section('\t', 0, 0);
    }
    QCOMPARE(numbers, differing);
    // Values are printed as display text: the file's HEX:012C as 300 and the device's HEX:00F0 as
    // 240.
    if (differing.contains("0034"))
        QVERIFY(lines.contains(QStringLiteral("0034\t心跳包时间间隔\t300\t240")));
    if (differing.contains("0035"))
        QVERIFY(lines.contains(QStringLiteral("0035\t心跳包内容\tWL260\t")));

    // File against file: the same comparison without a device.
    const Run files = dtuctl({"--script", kExamples + "/script.js", "--config", dir.filePath("mine.txt"), "diff", "--other",
                              kExamples + "/wl260.txt"});
    // Against the unedited example only the edits differ, one line each, with exit 1. Simulator
    // options play no part here, so the omit and contradict rows exit 0 in this run.
    const bool filesDiffer = !edits.isEmpty();
    QCOMPARE(files.exitCode, filesDiffer ? 1 : 0);
    QCOMPARE(files.out.split('\n', Qt::SkipEmptyParts).size(), filesDiffer ? edits.size() : 0);
}

void TestCompare::dtuctlDiffThatCannotCompare_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QString>("reason");
    // The silent row expects the full bracketed message, and the refusing row only its opening,
    // which both share.
    QTest::newRow("silent") << QStringList{"--silent"} << QStringLiteral("[参数读取失败，设备无响应！]");
    QTest::newRow("refuses") << QStringList{"--refuse"} << QStringLiteral("[参数读取失败");
}

// A device that could not be read is not "different": exit 4, nothing on
// standard output, the reason on standard error.
void TestCompare::dtuctlDiffThatCannotCompare()
{
    QFETCH(QStringList, simulator);
    QFETCH(QString, reason);
    Simulator sim(simulator);
    QVERIFY(!sim.address.isEmpty());
    const Run r = dtuctl({"--port", sim.address, "--script", kExamples + "/script.js", "--config",
                          kExamples + "/wl260.txt", "--reply-timeout", "300", "diff"});
    QVERIFY2(r.exitCode == 4, qPrintable(QString::number(r.exitCode) + r.err));
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
}

void TestCompare::dtuctlWriteVerify_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reported");
    QTest::newRow("kept") << QStringList{} << 0 << QString();
    // The device acknowledges 0034=300 but keeps its HEX:00F0, so the check reports the written
    // HEX:012C against what it read.
    QTest::newRow("acknowledged, not kept") << QStringList{"--unkept", "0034"} << 1
                                            << QStringLiteral("校验：参数 0034 写入 HEX:012C，读回 HEX:00F0");
    // --omit 0036 leaves the written row out of the read-back; --contradict below makes the
    // read-back give 0034 two different values.
    QTest::newRow("left out of the read-back") << QStringList{"--omit", "0036"} << 1
                                               << QStringLiteral("校验：参数 0036 写入 HEX:00，设备未报回");
    QTest::newRow("told two ways in the read-back") << QStringList{"--contradict", "0034"} << 1
                                                    << QStringLiteral("校验：参数 0034 写入 HEX:012C，读回两个不同的值");
}

void TestCompare::dtuctlWriteVerify()
{
    QFETCH(QStringList, simulator);
    QFETCH(int, exitCode);
    QFETCH(QString, reported);
    Simulator sim(simulator);
    QVERIFY(!sim.address.isEmpty());
    const QStringList base{"--port", sim.address, "--script", kExamples + "/script.js", "--config", kExamples + "/wl260.txt"};
    // Two rows are written with --verify. Each adds a set line and a success line, in the order
    // given, before any verification line.
    const Run r = dtuctl(base + QStringList{"write", "--verify", "0034=300", "0036=UDP"});
    QCOMPARE(r.exitCode, exitCode);
    // As write, then a line for each row the device does not hold; the
    // read-back's own lines and the summary go to standard error.
    QStringList expected{QStringLiteral("设置参数：心跳包时间间隔=300"), QStringLiteral("[参数设置成功]"),
                         QStringLiteral("设置参数：传输协议=UDP"), QStringLiteral("[参数设置成功]")};
    if (!reported.isEmpty())
        expected << reported;
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), expected);
    // The summary counts 2 rows when both match; otherwise it starts with the failure marker.
    QVERIFY2(r.err.contains(exitCode == 0 ? QStringLiteral("[校验完毕：2 个参数读回与写入一致]") : QStringLiteral("[校验失败：")),
             qPrintable(r.err));
    // Without --verify the acknowledgements alone decide, as before.
    const Run unverified = dtuctl(base + QStringList{"write", "0034=300"});
    // The same simulator, kept row or not, acknowledges the write, so this run exits 0 and prints
    // no verification line.
    QCOMPARE(unverified.exitCode, 0);
    QVERIFY(!unverified.out.contains(QStringLiteral("校验")));
}

// A row numbered 0000 is written and never read: write --verify, diff and
// the station take it as not verifiable, never as a failure or difference.
void TestCompare::rowNeverReadIsNotVerifiableAnywhere()
{
    QTemporaryDir dir;
    QFile in(kExamples + "/wl260.txt");
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    // Inserts a row numbered 0000, with empty ONLIST, ONGET and ONSET, at the head of the Params
    // array as a JSON object in the file's own form.
    text.replace("\"Params\": [", "\"Params\": [{\"CMDID\": \"0000\", \"PNAME\": \"x\", \"PVALUE\": \"HEX:01\", "
                                  "\"ONLIST\": \"\", \"ONGET\": \"\", \"ONSET\": \"\", \"PNOTE\": \"\"},");
    const QString config = dir.filePath("never.txt");
    QFile out(config);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();
    QVERIFY(QFile::copy(kExamples + "/wl260-io.txt", dir.filePath("wl260-io.txt")));
    const QString script = kExamples + "/script.js";
    // Unlike the other tests, the simulator here is started with the temporary folder and the
    // edited config.
    Simulator sim(dir.path(), {"--script", script, "--config", config, "--pty"});
    QVERIFY(!sim.address.isEmpty());
    const QStringList base{"--port", sim.address, "--script", script, "--config", config};

    // 0034 is read back and matches, and 0000 is counted apart as not verifiable, so the run still
    // exits 0.
    const Run written = dtuctl(base + QStringList{"write", "--verify", "0000=HEX:01", "0034=240"});
    QVERIFY2(written.exitCode == 0, qPrintable(written.out + written.err));
    QVERIFY2(written.err.contains(QStringLiteral("[校验完毕：1 个参数读回与写入一致]（另有 1 个参数不读取，无法校验）")),
             qPrintable(written.err));
    const Run diff = dtuctl(base + QStringList{"diff"});
    QVERIFY2(diff.exitCode == 0, qPrintable(diff.out + diff.err));
    QVERIFY2(diff.err.contains(QStringLiteral("全部相同（另有 1 个参数不读取，无法比较）")), qPrintable(diff.err));
    QVERIFY(!diff.out.contains("0000"));
    // The station command takes the device address as a plain argument and keeps its journal in
    // the temporary folder. A pass shows as a tab-delimited 通过 field.
    const Run station = dtuctl({"provision", "--script", script, "--config", config, "--journal",
                                dir.filePath("journal.sqlite"), sim.address});
    QVERIFY2(station.exitCode == 0 && station.out.contains(QStringLiteral("\t通过\t")),
             qPrintable(station.out + station.err));
}

void TestCompare::compareWriteAndVerifyInTheWindow()
{
    // A device that acknowledges 0034 and keeps its old value.
    QTemporaryDir dir;
    // The current folder becomes a device folder holding wl260.txt before the window is built; the
    // test then waits until the window's main list has rows.
    fieldkit::startWindowTests();
    QDir::setCurrent(fieldkit::makeDeviceFolder(dir.path(), "device", "wl260.txt"));
    Simulator sim({"--unkept", "0034"});
    QVERIFY(!sim.address.isEmpty());
    MainWindow w;
    w.show();
    Session *s = w.session();
    QTRY_VERIFY(s->lists().main.size() > 0);
    // The port is picked as a user would pick it: the simulator's address is typed into the port
    // box and open is clicked, both widgets found by object name.
    w.findChild<QComboBox *>("ComboBoxPort")->setEditText(sim.address);
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(s->channel().isSerialOpen());
    QTRY_VERIFY(!s->operations().isBusy());
    ParameterTable &list = s->lists().main;
    // edit returns an empty string when the value is accepted. 0042 is set to 60 and then back to
    // 50, so the compare below must name only 0034 and 0036 while 0042 stays pending.
    QCOMPARE(parameteredits::edit(s->parameters(), list, "0034", "300", true), QString());
    QCOMPARE(parameteredits::edit(s->parameters(), list, "0036", "UDP", true), QString());
    QCOMPARE(parameteredits::edit(s->parameters(), list, "0042", "60", true), QString());
    QCOMPARE(parameteredits::edit(s->parameters(), list, "0042", "50", true), QString()); // edited back: as on the device
    auto logText = [&w] { return w.findChild<TrafficView *>("Memo1")->toPlainText(); };

    // Compare: exactly the rows that differ, first; the list untouched.
    w.findChild<QPushButton *>("btCompare")->click();
    auto *compare = w.findChild<CompareWindow *>("CompareWindow");
    QTRY_VERIFY(compare && compare->isVisible());
    QCOMPARE(compare->comparison().differingNumbers(), (QStringList{"0034", "0036"}));
    QCOMPARE(compare->rows()->item(0, 0)->text(), QStringLiteral("0034"));
    QCOMPARE(list.rowValueText("0034"), QStringLiteral("300"));
    QVERIFY(s->lists().isPending(s->lists().main, "0042"));

    // Write the differences: exactly those two rows go out; the other edit
    // stays marked for "设置".
    const int writesBefore = int(logText().count(QStringLiteral("设置参数：")));
    compare->writeDifferencesButton()->click();
    QTRY_VERIFY(!s->operations().isBusy());
    const QString written = logText();
    QCOMPARE(int(written.count(QStringLiteral("设置参数："))) - writesBefore, 2);
    QVERIFY(written.contains(QStringLiteral("设置参数：心跳包时间间隔=300")));
    QVERIFY(written.contains(QStringLiteral("设置参数：传输协议=UDP")));
    QVERIFY(!written.contains(QStringLiteral("设置参数：打包间隔")));
    QVERIFY(s->lists().isPending(s->lists().main, "0042"));
    // Compared again: the device kept UDP, not 300.
    QCOMPARE(compare->comparison().differingNumbers(), QStringList{"0034"});

    // Take the device's values: the list holds what the device holds.
    compare->takeDeviceValuesButton()->click();
    // The device's 240 replaces the list's 300, leaving nothing that differs.
    QCOMPARE(list.rowValueText("0034"), QStringLiteral("240"));
    QCOMPARE(compare->comparison().differing(), 0);

    // A batch write read back: the row the device did not keep is marked
    // and reported as a failure, the rest as verified.
    QCOMPARE(parameteredits::edit(s->parameters(), list, "0034", "300", true), QString());
    // N4 is the batch write action. ActionVerifyAfterWrite must be checked, so the batch reads
    // back after writing.
    QAction *batch = w.findChild<QAction *>("N4");
    QVERIFY(w.findChild<QAction *>("ActionVerifyAfterWrite")->isChecked());
    batch->trigger();
    QTRY_VERIFY(!s->operations().isBusy());
    // 0034 becomes NotKept, its value cell's tooltip names the read-back HEX:00F0, and status bar
    // panel 3 shows the failure summary. 0036 becomes Kept.
    QCOMPARE(list.origin(list.findRow("0034")), ParameterTable::Origin::NotKept);
    QCOMPARE(list.origin(list.findRow("0036")), ParameterTable::Origin::Kept);
    QCOMPARE(list.data(list.index(list.findRow("0034"), ParameterTable::ValueText), Qt::ToolTipRole).toString(),
             QStringLiteral("校验失败：读回 HEX:00F0"));
    QTRY_VERIFY(logText().contains(QStringLiteral("校验：参数 0034 写入 HEX:012C，读回 HEX:00F0")));
    QVERIFY(w.findChild<PanelStatusBar *>("StatusBar1")->panelText(3).startsWith(QStringLiteral("[校验失败：")));
    // A new value forgets the mark.
    QCOMPARE(parameteredits::edit(s->parameters(), list, "0034", "280", true), QString());
    QCOMPARE(list.origin(list.findRow("0034")), ParameterTable::Origin::File);

    // On the interface tab the interface list is compared, and its
    // differences are written to it: never marked on the main list. The
    // main list's edit stays unwritten ("not now").
    s->reporter().ask = [](const QString &, const QString &) { return false; };
    // ask now answers false to every question. The tab switch takes that answer as not now, which
    // leaves the main list's 0034 unwritten.
    w.tabs()->setCurrentIndex(MainWindow::InterfacePage);
    QTRY_VERIFY(!s->operations().isBusy());
    ParameterTable &io = s->lists().interface;
    // The interface list's edit of 0081 is its only difference, and the compare action on this tab
    // looks at that list alone.
    QCOMPARE(parameteredits::edit(s->parameters(), io, "0081", "2000", true), QString());
    w.findChild<QAction *>("ActionCompareDevice")->trigger();
    QTRY_VERIFY(!s->operations().isBusy());
    QCOMPARE(compare->comparison().differingNumbers(), QStringList{"0081"});
    const int interfaceWritesBefore = int(logText().count(QStringLiteral("设置参数：")));
    compare->writeDifferencesButton()->click();
    QTRY_VERIFY(!s->operations().isBusy());
    QVERIFY(logText().contains(QStringLiteral("设置参数：AIN 采样周期=2000")));
    QCOMPARE(int(logText().count(QStringLiteral("设置参数："))) - interfaceWritesBefore, 1);
    // After the write nothing is pending on the interface list, the main list gains no mark for
    // 0081, and the compare shows no difference.
    QVERIFY(s->lists().pendingIn(io).isEmpty());
    QVERIFY(!s->lists().isPending(list, "0081"));
    QVERIFY(s->lists().isPending(list, "0034")); // the main list's edit waits for its own tab
    QCOMPARE(compare->comparison().differing(), 0);
}

QTEST_MAIN(TestCompare)
#include "tst_compare.moc"
