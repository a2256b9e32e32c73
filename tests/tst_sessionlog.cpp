// The daily session log and the --log file: stamped lines, rotation and
// pruning, a folder or disk that cannot take them, the log view that
// keeps following.
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/TrafficView.h"
#include <QTableView>
#include "app/PanelStatusBar.h"
#include "app/Program.h"
#include "session/LogFile.h"
#include "session/Session.h"
#include "PtyPair.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QMenu>
#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "FieldKitSupport.h"

using namespace fieldkit;

class TestSessionLog : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all tests; the folder it returns is kept for init.
    void initTestCase() { m_startDir = fieldkit::startWindowTests(); }
    // Resets window settings before each test, so stored choices from one test cannot leak into
    // the next.
    void init() { fieldkit::resetWindowSettings(m_startDir); }

    void logLinesCarryTimeStamps();
    void sessionLogRotatesAndPrunes_data();
    void sessionLogRotatesAndPrunes();
    void unwritableLogSaysSoOnce_data();
    void unwritableLogSaysSoOnce();
    void windowLogsEverySessionByDefault();
    void fullLogFileGivesOneMessage();
    void logFollowsAfterTheAccessField();

private:
    QString m_startDir;
};

void TestSessionLog::logLinesCarryTimeStamps()
{
    QTemporaryDir dir;
    LogFile log;
    // nullptr for the error argument: open is asked for no message.
    QVERIFY(log.open(dir.filePath("a.log"), nullptr));
    QVERIFY(log.append(QStringLiteral("[参数读取完毕]")));
    QVERIFY(log.append(QStringLiteral("second")));
    // What a device sent can hold line breaks and NULs: one entry stays one line.
    QVERIFY(log.append(QStringLiteral("收到数据 ：a\r\nb") + QChar(0) + QStringLiteral("\tc\x7f")));
    // SkipEmptyParts drops the empty piece after the last newline, so there are three lines only
    // if no entry was split.
    const QStringList lines = readAll(dir.filePath("a.log")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // Each line is a date, the time to milliseconds, one space, then the entry.
    const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} (.*)$"));
    QCOMPARE(stamped.match(lines[0]).captured(1), QStringLiteral("[参数读取完毕]"));
    QCOMPARE(stamped.match(lines[1]).captured(1), QStringLiteral("second"));
    // Control characters become two-digit hex escapes (CR \x0d, LF \x0a, NUL \x00, DEL \x7f) while
    // the tab stays literal; the doubled backslashes are only C++ escapes.
    QCOMPARE(stamped.match(lines[2]).captured(1), QStringLiteral("收到数据 ：a\\x0d\\x0ab\\x00\tc\\x7f"));
}

void TestSessionLog::sessionLogRotatesAndPrunes_data()
{
    // Old files present before the session: (day offset, size); which survive.
    QTest::addColumn<QList<int>>("ageDays");
    QTest::addColumn<QList<int>>("sizes");
    // The limit, in bytes, on the log files kept in the folder.
    QTest::addColumn<qint64>("maxTotal");
    QTest::addColumn<QList<bool>>("kept");
    QTest::newRow("young files stay") << QList<int>{1, 5} << QList<int>{10, 10} << qint64(1000)
                                      << QList<bool>{true, true};
    // 29 days old is kept while 31 and 400 go, since the log is built with a 30-day limit.
    QTest::newRow("older than thirty days go") << QList<int>{29, 31, 400} << QList<int>{10, 10, 10} << qint64(1000)
                                               << QList<bool>{true, false, false};
    // Three 400-byte files against 1000: only the oldest, 3 days old, goes, leaving 800 bytes of
    // old files.
    QTest::newRow("over the total, oldest first") << QList<int>{1, 2, 3} << QList<int>{400, 400, 400}
                                                  << qint64(1000) << QList<bool>{true, true, false};
}

void TestSessionLog::sessionLogRotatesAndPrunes()
{
    QFETCH(QList<int>, ageDays);
    QFETCH(QList<int>, sizes);
    QFETCH(qint64, maxTotal);
    QFETCH(QList<bool>, kept);
    QTemporaryDir dir;
    QDate today(2026, 12, 12);
    // The date source reads today by reference, so the test can move the day forward later.
    SessionLog log(dir.path(), {30, maxTotal}, [&today] { return today; });
    for (int i = 0; i < ageDays.size(); ++i) {
        // fileFor gives the path the log uses for a day, so the planted files look like real logs
        // to the pruning.
        QFile f(log.fileFor(today.addDays(-ageDays[i])));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(sizes[i], 'x'));
    }
    QFile other(dir.filePath("notes.txt")); // not a log: never touched
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    QVERIFY(log.append(QStringLiteral("first")));
    for (int i = 0; i < ageDays.size(); ++i)
        QVERIFY2(QFile::exists(log.fileFor(today.addDays(-ageDays[i]))) == kept[i], qPrintable(QString::number(i)));
    QVERIFY(QFile::exists(dir.filePath("notes.txt")));

    // A second session the same day appends; the next day starts a file.
    SessionLog again(dir.path(), {30, maxTotal}, [&today] { return today; });
    // A second object on the same folder and day must append to the existing file, not truncate
    // it.
    QVERIFY(again.append(QStringLiteral("second")));
    // Moving today forward sends the next append to a new day's file.
    today = today.addDays(1);
    QVERIFY(again.append(QStringLiteral("third")));
    const QString first = readAll(log.fileFor(QDate(2026, 12, 12)));
    // The first day's file holds both sessions' lines but not the next day's line.
    QVERIFY(first.contains(QStringLiteral(" first\n")) && first.contains(QStringLiteral(" second\n")));
    QVERIFY(!first.contains(QStringLiteral("third")));
    QVERIFY(readAll(log.fileFor(today)).endsWith(QStringLiteral(" third\n")));
}

void TestSessionLog::unwritableLogSaysSoOnce_data()
{
    QTest::addColumn<bool>("fileInTheWay");
    // A folder that cannot be made (a file holds its name), and a log whose
    // disk is full (/dev/full takes no byte).
    QTest::newRow("folder cannot be made") << true;
    QTest::newRow("disk full") << false;
}

void TestSessionLog::unwritableLogSaysSoOnce()
{
    QFETCH(bool, fileInTheWay);
    QTemporaryDir dir;
    QString error;
    // A plain file named logs makes the folder logs/sub impossible to create.
    if (fileInTheWay) {
        QFile blocker(dir.filePath("logs"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SessionLog log(dir.filePath("logs/sub"));
        // The first failure returns false and names the folder that could not be made.
        QVERIFY(!log.append(QStringLiteral("a"), &error));
        QVERIFY(error.contains(dir.filePath("logs/sub")));
        QVERIFY(log.append(QStringLiteral("b"))); // said once; dropped in silence
    } else {
        // /dev/full opens but rejects every write, so append fails and the file ends up closed.
        LogFile log;
        QVERIFY(log.open(QStringLiteral("/dev/full"), &error));
        QVERIFY(!log.append(QStringLiteral("a"), &error));
        QVERIFY(error.startsWith(QStringLiteral("/dev/full")));
        QVERIFY(!log.isOpen());
    }
}

void TestSessionLog::windowLogsEverySessionByDefault()
{
    QTemporaryDir dir;
    const QString folder = makeDeviceFolder(dir.path(), "device");
    // Points the per-user data folder at the temporary one, so the default log folder lands inside
    // it.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    // Today's log path, worked out the way the window is expected to work it out.
    const QString logFile = SessionLog(settings::sessionLogFolder()).fileFor(QDate::currentDate());
    QVERIFY(logFile.startsWith(dir.filePath("data")));
    {
        Program program;
        // start is expected to return -1 here, as it is in fullLogFileGivesOneMessage.
        QCOMPARE(program.start({folder}), -1);
        program.window()->session()->reporter().log(QStringLiteral("[模拟的日志行]"));
        program.window()->session()->reporter().dialogue(QStringLiteral("对话行"));
        // As it appears: no need to end the session first.
        QVERIFY(readAll(logFile).contains(QStringLiteral(" [模拟的日志行]\n")));
        QVERIFY(readAll(logFile).contains(QStringLiteral(" 对话行\n")));
        // Switched off: nothing more is written.
        program.window()->findChild<QAction *>("ActionSessionLog")->setChecked(false);
        program.window()->session()->reporter().log(QStringLiteral("不记录"));
        QVERIFY(!readAll(logFile).contains(QStringLiteral("不记录")));
    }
    // The switch is remembered.
    QVERIFY(!settings::sessionLogEnabled());
    // Restored so that later tests use the usual data folder.
    qunsetenv("XDG_DATA_HOME");
}

void TestSessionLog::fullLogFileGivesOneMessage()
{
    QTemporaryDir dir;
    // The daily log is off, so the --log file is the only log written.
    settings::setSessionLogEnabled(false);
    Program program;
    // /dev/full as the --log target makes every write fail.
    QCOMPARE(program.start({makeDeviceFolder(dir.path(), "device"), "--log", "/dev/full"}), -1);
    MainWindow *w = program.window();
    for (int i = 0; i < 5; ++i)
        w->session()->reporter().log(QStringLiteral("line %1").arg(i));
    // Five failed lines, yet only one message box.
    QCOMPARE(messageBoxes(w), 1);
    // The program goes on.
    w->session()->reporter().log(QStringLiteral("more"));
    QCOMPARE(messageBoxes(w), 1);
}

void TestSessionLog::logFollowsAfterTheAccessField()
{
    QTemporaryDir dir;
    // The working folder is moved into a temporary one, so anything written relative to it lands
    // there.
    QDir::setCurrent(dir.path());
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *memo = w.findChild<TrafficView *>("Memo1");
    // Logs 200 numbered lines starting at from, then processes events so the view takes them in.
    auto emitLines = [&w](int from) {
        for (int i = from; i < from + 200; ++i)
            w.session()->reporter().log(QStringLiteral("line %1").arg(i));
        QCoreApplication::processEvents();
    };
    emitLines(0);
    // The view may scroll after a queued update, so QTRY waits until it rests at the bottom.
    QTRY_COMPARE(memo->lines()->verticalScrollBar()->value(), memo->lines()->verticalScrollBar()->maximum());
    QTest::keyClick(memo->lines(), Qt::Key_A, Qt::ControlModifier); // the access-code field appears above the log
    QVERIFY(w.findChild<QLineEdit *>("EditAccessCode")->isVisible());
    QCoreApplication::processEvents();
    emitLines(200);
    QTRY_VERIFY(memo->toPlainText().endsWith(QStringLiteral("line 399")));
    // After the field appears above the log, new lines must still leave the view at the bottom.
    QCOMPARE(memo->lines()->verticalScrollBar()->value(), memo->lines()->verticalScrollBar()->maximum());

    // A user who scrolled up is left where he is.
    memo->lines()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    emitLines(400);
    QTRY_VERIFY(memo->toPlainText().endsWith(QStringLiteral("line 599")));
    // New lines must not move a view the user has scrolled to the top.
    QCOMPARE(memo->lines()->verticalScrollBar()->value(), 0);
}

// Unlike the GUI-less main of the other files, QTEST_MAIN builds the application object the
// window's widgets need.
QTEST_MAIN(TestSessionLog)
#include "tst_sessionlog.moc"
