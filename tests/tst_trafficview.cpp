// The traffic the window shows and keeps: the texts of the session log and
// the --log file for a fixed walk through the window.
#include "app/AppSettings.h"
#include "app/MainWindow.h"
#include "params/ParameterEdits.h"
#include "app/Program.h"
#include "session/LogFile.h"
#include "session/Session.h"

#include "app/TrafficView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "FieldKitSupport.h"

using namespace fieldkit;

// Tests the TrafficView widget and its TrafficLog model, and the text the window writes to the
// session log and the --log file. Most cases build a view from the fixed scenario() lines with
// every kind switched on. They then click kind switches, search, copy, export or flood the log,
// and read back what the model returned by shown() holds. logTextsUnchanged instead runs a whole
// Program on the simulated device and compares both log files with a stored expected file, after
// stable() has removed run-dependent times. init() resets the window settings before each test
// function to the folder saved in initTestCase().
class TestTrafficView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_startDir = fieldkit::startWindowTests(); }
    void init() { fieldkit::resetWindowSettings(m_startDir); }

    void logTextsUnchanged();
    void filterShowsTheKindsSwitchedOn_data();
    void filterShowsTheKindsSwitchedOn();
    void searchGoesRoundBothWays();
    void exportWritesWhatIsShown_data();
    void exportWritesWhatIsShown();
    void controlCharactersNeverReachTheView();
    void logStaysWithinItsBudget_data();
    void logStaysWithinItsBudget();

private:
    QString m_startDir;
};

namespace {

// A log file's lines without what changes from run to run: the stamp in
// front of each line and the clock times inside the dialogue and Modbus
// lines.
QString stable(const QString &text)
{
    // The steps must run in this order: the stamp anchored at each line start, which (?m) allows,
    // is removed first; if dates were replaced first, the stamp would no longer match and would
    // stay as placeholders. Then any remaining dates become YYYY-MM-DD, and times with an optional
    // 1 to 3 digit fraction become HH:MM:SS, so "09:30:02 发送数据" becomes "HH:MM:SS 发送数据".
    QString out = text;
    out.replace(QRegularExpression(QStringLiteral("(?m)^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ")), QString());
    out.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d")), QStringLiteral("YYYY-MM-DD"));
    out.replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,3})?")), QStringLiteral("HH:MM:SS"));
    return out;
}

// A recorded scenario: a read, a failed write, an RTU reading and data
// both ways, each line with its kind and bytes.
QVector<TrafficLine> scenario()
{
    // A fixed local time keeps the exported clock columns known: t is 09:30:00.000, so the line at
    // t + 13 shows as 09:30:00.013 and the one at t + 2100 as 09:30:02.100.
    const qint64 t = QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0)).toMSecsSinceEpoch();
    return {
        {t, TrafficKind::SentFrame, QStringLiteral("下行：AA 55 00 06 01 E0 50 01 AA F5 "), QByteArray::fromHex("AA550006")},
        {t + 12, TrafficKind::ReceivedFrame, QStringLiteral("上行：AA 55 00 05 01 00 F0 AB 3B "), QByteArray::fromHex("AA550005")},
        {t + 13, TrafficKind::Result, QStringLiteral("[参数读取完毕]"), {}},
        {t + 500, TrafficKind::Note, QStringLiteral("设置参数：心跳包时间间隔=300"), {}},
        {t + 900, TrafficKind::Result, QStringLiteral("[参数设置失败，设备无响应！]"), {}},
        {t + 1000, TrafficKind::RtuReading, QStringLiteral("AI0=1.500"), {}},
        {t + 1001, TrafficKind::RtuReading, QStringLiteral("DI1=01"), {}},
        {t + 2000, TrafficKind::DataSent, QStringLiteral("09:30:02 发送数据：=cmd|' /C calc'!A0[1次]"), QByteArray("=cmd")},
        {t + 2100, TrafficKind::DataReceived, QStringLiteral("09:30:02 收到数据 ：ok\r\nend"), QByteArray("ok\r\nend")},
    };
}

// Every kind from 0 up to TrafficKindCount - 1 is switched on, and a default Budget is used; the
// lines are added in order and flushed once before the view is handed back.
TrafficView *viewOf(const QVector<TrafficLine> &lines, QWidget *parent)
{
    QList<TrafficKind> kinds;
    for (int k = 0; k < TrafficKindCount; ++k)
        kinds << TrafficKind(k);
    auto *view = new TrafficView(kinds, TrafficLog::Budget{}, parent);
    for (const TrafficLine &l : lines)
        view->log()->add(l);
    view->log()->flush();
    return view;
}

QStringList shownTexts(const TrafficView *view)
{
    QStringList texts;
    for (int row = 0; row < view->shown()->rowCount(); ++row)
        texts << view->shown()->index(row, TrafficLog::TextColumn).data(Qt::EditRole).toString();
    return texts;
}

// Allows up to 10 s for whatever operation the last click started on the simulated device.
void waitIdle(MainWindow *w)
{
    QTRY_VERIFY_WITH_TIMEOUT(!w->session()->operations().isBusy(), 10000);
}

} // namespace

void TestTrafficView::logTextsUnchanged()
{
    // A fixed walk on the simulated device: open, read, write one row,
    // send text and hex data, read the Modbus inputs, close. Every line
    // the window logs, as the session log and the --log file keep them.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    settings::setSessionLogEnabled(true);
    const QString log = dir.filePath("given.log");
    const QString sessionLog = SessionLog(settings::sessionLogFolder()).fileFor(QDate::currentDate());
    {
        // Program and window are destroyed at the closing brace, before either log file is read.
        Program program;
        QCOMPARE(program.start({"--demo", "--demo-folder", dir.filePath("demo"), "--log", log}), -1);
        MainWindow *w = program.window();
        // Waits until the demo device's main parameter list has loaded, before any button is used.
        QTRY_VERIFY(w->session()->lists().main.size() > 0);
        QTest::mouseClick(w->findChild<QPushButton *>("ButtonOpenPort"), Qt::LeftButton);
        waitIdle(w);
        QVERIFY(w->session()->channel().isSerialOpen());
        QTest::mouseClick(w->findChild<QPushButton *>("btRead"), Qt::LeftButton);
        waitIdle(w);
        ParameterTable &main = w->session()->lists().main;
        // An empty string from edit means the new value for row "0034" was accepted before Write
        // is clicked.
        QCOMPARE(parameteredits::edit(w->session()->parameters(), main, QStringLiteral("0034"), QStringLiteral("300"), true),
                 QString());
        QTest::mouseClick(w->findChild<QPushButton *>("btWrite"), Qt::LeftButton);
        waitIdle(w);

        auto *tabs = w->findChild<QTabWidget *>();
        // Each tab switch is followed by a wait, so any operation the switch starts finishes
        // before the next step.
        tabs->setCurrentIndex(1);
        waitIdle(w);
        auto *input = w->findChild<QPlainTextEdit *>("MemoTransparentInput");
        auto *send = w->findChild<QPushButton *>("ButtonSendData");
        input->setPlainText(QStringLiteral("ping"));
        QTest::mouseClick(send, Qt::LeftButton);
        waitIdle(w);
        // What a device sends on its own, with line ends and control bytes.
        const QByteArray received("ok\r\n\x01\x02 end\r\n", 13);
        // The same bytes are fed in as if they came from the port, once in text mode and once
        // after hex is checked, so both renderings reach the logs.
        emit w->session()->pump().batchReceived(received);
        w->findChild<QCheckBox *>("CheckBoxHex")->setChecked(true);
        emit w->session()->pump().batchReceived(received);
        input->setPlainText(QStringLiteral("01 03 00 00 00 02"));
        w->findChild<QCheckBox *>("CheckBoxModbusCrc")->setChecked(true);
        QTest::mouseClick(send, Qt::LeftButton);
        waitIdle(w);
        // Whatever the device answered has arrived and been shown.
        QTest::qWait(300);

        tabs->setCurrentIndex(4);
        waitIdle(w);
        QTest::mouseClick(w->findChild<QPushButton *>("ButtonRtuRead"), Qt::LeftButton);
        waitIdle(w);
        tabs->setCurrentIndex(0);
        waitIdle(w);
        // A second click on the open button closes the port, ending the walk.
        QTest::mouseClick(w->findChild<QPushButton *>("ButtonOpenPort"), Qt::LeftButton);
        waitIdle(w);
    }
    qunsetenv("XDG_DATA_HOME");
    QFile expectedFile(QStringLiteral(DTU_TEST_DATA "/traffic-walk.log"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(expectedFile.readAll());
    const QString given = stable(readAll(log));
    if (given != expected) {
        QFile out(QDir(QStringLiteral(DTU_TEST_DATA)).filePath("traffic-walk.actual.log"));
        out.open(QIODevice::WriteOnly);
        out.write(given.toUtf8());
    }
    QCOMPARE(given, expected);
    // The session log must hold the same text as the --log file.
    QCOMPARE(stable(readAll(sessionLog)), expected);
}

void TestTrafficView::filterShowsTheKindsSwitchedOn_data()
{
    QTest::addColumn<QList<int>>("hidden");
    // The prefixes follow scenario order; "everything" lists all 9 lines, and "results only" hides
    // the other six kinds, leaving the two Result lines.
    QTest::addColumn<QStringList>("firstWords"); // the start of each line still shown
    QTest::newRow("everything") << QList<int>{}
                                << QStringList{"下行", "上行", "[参数读取完毕]", "设置参数", "[参数设置失败", "AI0", "DI1", "09:30:02 发送", "09:30:02 收到"};
    QTest::newRow("RTU readings hidden, results kept")
        << QList<int>{int(TrafficKind::RtuReading)}
        << QStringList{"下行", "上行", "[参数读取完毕]", "设置参数", "[参数设置失败", "09:30:02 发送", "09:30:02 收到"};
    QTest::newRow("results only")
        << QList<int>{int(TrafficKind::SentFrame), int(TrafficKind::ReceivedFrame), int(TrafficKind::RtuReading),
                      int(TrafficKind::DataSent), int(TrafficKind::DataReceived), int(TrafficKind::Note)}
        << QStringList{"[参数读取完毕]", "[参数设置失败"};
    QTest::newRow("no frames") << QList<int>{int(TrafficKind::SentFrame), int(TrafficKind::ReceivedFrame)}
                               << QStringList{"[参数读取完毕]", "设置参数", "[参数设置失败", "AI0", "DI1", "09:30:02 发送", "09:30:02 收到"};
}

void TestTrafficView::filterShowsTheKindsSwitchedOn()
{
    QFETCH(QList<int>, hidden);
    QFETCH(QStringList, firstWords);
    QWidget window;
    TrafficView *view = viewOf(scenario(), &window);
    for (int k : hidden)
        view->kindSwitch(TrafficKind(k))->click();
    const QStringList shown = shownTexts(view);
    QCOMPARE(shown.size(), firstWords.size());
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(shown[i].startsWith(firstWords[i]), qPrintable(shown[i]));
    // New lines of a hidden kind stay hidden; the log keeps them all.
    view->log()->add({0, TrafficKind::RtuReading, QStringLiteral("AI1=2.000"), {}});
    view->log()->flush();
    // The new RtuReading line appears only if that kind is not hidden.
    QCOMPARE(shownTexts(view).contains(QStringLiteral("AI1=2.000")), !hidden.contains(int(TrafficKind::RtuReading)));
    // Whatever the filter, the log holds the 9 scenario lines plus the new one, 10 in all.
    QCOMPARE(view->log()->lineCount(), scenario().size() + 1);
    // Switched on again, everything is back in its order.
    for (int k : hidden)
        view->kindSwitch(TrafficKind(k))->click();
    // Once every kind is back on, the shown rows match the log's texts one for one, with the new
    // line last.
    QCOMPARE(shownTexts(view), view->log()->texts());
}

void TestTrafficView::searchGoesRoundBothWays()
{
    QWidget window;
    TrafficView *view = viewOf(scenario(), &window);
    auto currentText = [view] { return view->lines()->currentIndex().data(Qt::EditRole).toString(); };
    view->searchField()->setText(QStringLiteral("参数"));
    QVERIFY(view->findNext());
    QCOMPARE(currentText(), QStringLiteral("[参数读取完毕]"));
    QVERIFY(view->findNext());
    QCOMPARE(currentText(), QStringLiteral("设置参数：心跳包时间间隔=300"));
    QVERIFY(view->findNext());
    // From the third match, the fourth findNext wraps round the end to the first.
    QVERIFY(view->findNext()); // round the end to the first again
    QCOMPARE(currentText(), QStringLiteral("[参数读取完毕]"));
    // findNext(true) searches backwards, so from the first match it wraps to the last, the failure
    // line.
    QVERIFY(view->findNext(true)); // and back round the start
    QCOMPARE(currentText(), QStringLiteral("[参数设置失败，设备无响应！]"));
    // The hex of data lines is searched too, in any case.
    view->searchField()->setText(QStringLiteral("0d 0a"));
    // The lowercase "0d 0a" matches the received line's hex, 0D 0A; the sent line's hex, 3D 63 6D
    // 64, does not contain it.
    QVERIFY(view->findNext());
    QCOMPARE(currentText(), QStringLiteral("09:30:02 收到数据 ：ok\r\nend"));
    // A hidden line is not found.
    view->kindSwitch(TrafficKind::DataReceived)->click();
    // The current row is cleared so the search starts afresh; the only match is hidden, so it
    // fails and the label says so.
    view->lines()->setCurrentIndex({});
    QVERIFY(!view->findNext());
    QCOMPARE(view->findChild<QLabel *>("LabelSearchState")->text(), QStringLiteral("未找到"));
    // Copy takes the selected lines as shown, control bytes as symbols.
    view->kindSwitch(TrafficKind::DataReceived)->click();
    view->setTimeShown(false);
    view->lines()->selectRow(view->shown()->rowCount() - 1);
    // With time hidden, the copy is the text with CR and LF escaped as \x0d\x0a, two spaces, then
    // the bytes as hex in brackets.
    QCOMPARE(view->selectedText(), QStringLiteral("09:30:02 收到数据 ：ok\\x0d\\x0aend  [6F 6B 0D 0A 65 6E 64]"));
}

void TestTrafficView::exportWritesWhatIsShown_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("withTime");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("text with time")
        << "shown.txt" << true
        << QByteArray("09:30:00.013 [参数读取完毕]\n09:30:00.900 [参数设置失败，设备无响应！]\n"
                      "09:30:02.000 09:30:02 发送数据：=cmd|' /C calc'!A0[1次]  [3D 63 6D 64]\n"
                      "09:30:02.100 09:30:02 收到数据 ：ok\\x0d\\x0a" "end  [6F 6B 0D 0A 65 6E 64]\n");
    QTest::newRow("text without time")
        << "shown.txt" << false
        << QByteArray("[参数读取完毕]\n[参数设置失败，设备无响应！]\n09:30:02 发送数据：=cmd|' /C calc'!A0[1次]  [3D 63 6D 64]\n"
                      "09:30:02 收到数据 ：ok\\x0d\\x0a" "end  [6F 6B 0D 0A 65 6E 64]\n");
    // A spreadsheet opens every cell as text: no formula, no broken row.
    QTest::newRow("csv")
        << "shown.csv" << true
        << QByteArray("\xEF\xBB\xBF时间,类型,内容,十六进制\r\n09:30:00.013,结果,[参数读取完毕],\r\n"
                      "09:30:00.900,结果,[参数设置失败，设备无响应！],\r\n"
                      "09:30:02.000,发送数据,09:30:02 发送数据：=cmd|' /C calc'!A0[1次],3D 63 6D 64 \r\n"
                      "09:30:02.100,收到数据,09:30:02 收到数据 ：ok\\x0d\\x0aend,6F 6B 0D 0A 65 6E 64 \r\n");
}

void TestTrafficView::exportWritesWhatIsShown()
{
    QFETCH(QString, file);
    QFETCH(bool, withTime);
    QFETCH(QByteArray, expected);
    QWidget window;
    QVector<TrafficLine> lines = scenario();
    lines[7].text.prepend(QString()); // the formula-like text only inside the line: kept as it is
    TrafficView *view = viewOf(lines, &window);
    for (TrafficKind k : {TrafficKind::SentFrame, TrafficKind::ReceivedFrame, TrafficKind::RtuReading, TrafficKind::Note})
        view->kindSwitch(k)->click();
    view->setTimeShown(withTime);
    QTemporaryDir dir;
    QString error;
    // Only the file name and the time setting differ between rows, so the format follows the
    // file's suffix.
    QVERIFY2(view->exportShown(dir.filePath(file), &error), qPrintable(error));
    QFile f(dir.filePath(file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(expected));
    // A place that cannot take the file says so and names it.
    QVERIFY(!view->exportShown(dir.filePath("missing/shown.txt"), &error));
    QVERIFY(error.contains(dir.filePath("missing/shown.txt")));
}

void TestTrafficView::controlCharactersNeverReachTheView()
{
    QWidget window;
    QVector<TrafficLine> lines;
    // The text mixes CR, LF, NUL, an escape sequence, DEL and form feed; each kind gets one line
    // with this text, its bytes being the Latin-1 form.
    const QString nasty = QStringLiteral("a\r\nb") + QChar(0) + QStringLiteral("\x1b[2J\x7f\x0c");
    for (int k = 0; k < TrafficKindCount; ++k)
        lines.append({0, TrafficKind(k), nasty, nasty.toLatin1()});
    TrafficView *view = viewOf(lines, &window);
    // Every cell of every row, in the default display role, must hold no character below 0x20 and
    // no 0x7f.
    for (int row = 0; row < view->shown()->rowCount(); ++row)
        for (int column = 0; column < TrafficLog::ColumnCount; ++column) {
            const QString shown = view->shown()->index(row, column).data().toString();
            for (QChar c : shown)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(QStringLiteral("row %1 column %2: %3").arg(row).arg(column).arg(shown)));
        }
    // Each control character becomes \x followed by two lowercase hex digits, and printable
    // characters stay as they are.
    QCOMPARE(view->shown()->index(0, TrafficLog::TextColumn).data().toString(),
             QStringLiteral("a\\x0d\\x0ab\\x00\\x1b[2J\\x7f\\x0c"));
    // The text the log files keep is the line as it was said.
    QCOMPARE(view->log()->texts().first(), nasty);
}

void TestTrafficView::logStaysWithinItsBudget_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("lineLength");
    // Each line is a 6-digit zero-padded counter followed by lineLength - 6 x's, so it is exactly
    // lineLength characters long. The "line budget" row is limited to 1000 lines and the
    // "character budget" row to 50000 / 100 = 500 lines. In the last row, each 2000-character line
    // alone is larger than the 500-character budget.
    QTest::addColumn<bool>("batchFits"); // else a batch keeps only its newest lines
    QTest::newRow("line budget") << 1000 << 1000000 << 10 << true;
    QTest::newRow("character budget") << 100000 << 50000 << 100 << true;
    QTest::newRow("one line larger than the budget") << 1000 << 500 << 2000 << false;
}

void TestTrafficView::logStaysWithinItsBudget()
{
    QFETCH(int, lines);
    QFETCH(int, characters);
    QFETCH(int, lineLength);
    QFETCH(bool, batchFits);
    // The log has no parent; it lives on the stack for this test only.
    TrafficLog log(TrafficLog::Budget{lines, characters}, nullptr);
    int removedRows = 0;
    connect(&log, &QAbstractItemModel::rowsRemoved, &log,
            [&removedRows](const QModelIndex &, int first, int last) { removedRows += last - first + 1; });
    const QString filler(lineLength - 6, QLatin1Char('x'));
    int added = 0;
    // 50 batches of 97 lines add 4850 lines, flushed one batch at a time.
    for (int batch = 0; batch < 50; ++batch) {
        for (int i = 0; i < 97; ++i)
            log.add({0, TrafficKind::DataReceived, QStringLiteral("%1").arg(added++, 6, 10, QLatin1Char('0')) + filler, {}});
        log.flush();
        QVERIFY(log.lineCount() <= lines);
        // Characters may go over the budget by no more than one line: qMax(500, 2000) = 2000 lets
        // the oversized row keep its newest line.
        QVERIFY(log.characters() <= qMax<qint64>(characters, lineLength));
        // The newest line is always there, and the model told its views
        // about every line that went.
        QVERIFY(log.texts().last().startsWith(QStringLiteral("%1").arg(added - 1, 6, 10, QLatin1Char('0'))));
        // Each added line is either still in the log or was reported removed; this sum is checked
        // only for the rows where batchFits is true.
        if (batchFits)
            QCOMPARE(removedRows + log.lineCount(), added);
    }
}

// QTEST_MAIN supplies main, which creates the application object and runs each private slot as a
// test.
QTEST_MAIN(TestTrafficView)
#include "tst_trafficview.moc"
