// What the window keeps between sessions and around them: the daily
// session log, the settings, the device folders.
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainWindow.h"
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

namespace {

// Reads the whole file as UTF-8. A file that cannot be opened reads as an empty string, so a later
// contains() or endsWith() check fails instead of stopping the test.
QString readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// A device folder with the sample device's script and files; lastfile.log
// names `file` when given.
QString makeDeviceFolder(const QString &parent, const QString &name, const QString &file = {})
{
    // The folder is made directly under parent; mkpath also creates missing parents and succeeds
    // when the folder already exists.
    const QString dir = QDir(parent).filePath(name);
    QDir().mkpath(dir);
    // Copies the three sample files from the DTU_EXAMPLES directory fixed at build time.
    // QFile::copy does not overwrite, so a file already there under that name is kept.
    for (const char *f : {"script.js", "wl260.txt", "wl260-io.txt"})
        QFile::copy(QStringLiteral(DTU_EXAMPLES "/") + f, QDir(dir).filePath(f));
    // Each folder's script says which folder it is.
    QFile script(QDir(dir).filePath("script.js"));
    // The appended global lets a test evaluate DeviceFolderName in the loaded script and tell
    // which folder's script runs; for name "a" the added line is var DeviceFolderName = "a";.
    script.open(QIODevice::Append);
    script.write(QStringLiteral("\nvar DeviceFolderName = \"%1\";\n").arg(name).toUtf8());
    script.close();
    // lastfile.log holds the full path of the file inside the folder, in local 8-bit encoding and
    // with no newline; for name "a" and file "wl260.txt" it is parent/a/wl260.txt.
    if (!file.isEmpty()) {
        QFile log(QDir(dir).filePath("lastfile.log"));
        log.open(QIODevice::WriteOnly);
        log.write(QDir(dir).filePath(file).toLocal8Bit());
    }
    return dir;
}

// findChildren searches the whole widget tree, so a message box named "MessageBox" counts at any
// depth below w. The tests use it to check that an error was shown exactly once.
int messageBoxes(QWidget *w)
{
    return int(w->findChildren<QMessageBox *>("MessageBox").size());
}

} // namespace

// QTest runs each private slot as a test in declaration order and calls init before each one; a
// slot ending in _data supplies the rows for the slot of the same name.
class TestFieldKit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void logLinesCarryTimeStamps();
    void sessionLogRotatesAndPrunes_data();
    void sessionLogRotatesAndPrunes();
    void unwritableLogSaysSoOnce_data();
    void unwritableLogSaysSoOnce();
    void windowLogsEverySessionByDefault();
    void fullLogFileGivesOneMessage();

    void portListFollowsAndReconnects();
    void rtuReadWithoutReplySaysSo();
    void historyKeepsTheNewestTwenty();
    void windowRemembersBetweenRuns();
    void transparentInputInTheWindow();
    void stopEndsARunningSend();
    void logFollowsAfterTheAccessField();
    void deviceFoldersSwitchAndPersist();
    void lastFolderOrTheDemonstration();

private:
    // Working directory at start. Several tests switch into device folders, which changes the
    // current directory for the whole process; init puts it back.
    QString m_startDir;
};

void TestFieldKit::initTestCase()
{
    // Runs once, before any test, and before the starting directory is captured.
    initApplication();
    m_startDir = QDir::currentPath();
}

void TestFieldKit::init()
{
    // Wiping the settings before each test lets tests assume a clean start:
    // historyKeepsTheNewestTwenty counts from an empty history, and lastFolderOrTheDemonstration
    // expects no remembered folder.
    QSettings(QStringLiteral("dtuconf"), QStringLiteral("dtuconf")).clear();
    QDir::setCurrent(m_startDir);
}

void TestFieldKit::logLinesCarryTimeStamps()
{
    QTemporaryDir dir;
    LogFile log;
    // A null error pointer means no error text is requested.
    QVERIFY(log.open(dir.filePath("a.log"), nullptr));
    QVERIFY(log.append(QStringLiteral("[参数读取完毕]")));
    QVERIFY(log.append(QStringLiteral("second")));
    // What a device sent can hold line breaks and NULs: one entry stays one line.
    QVERIFY(log.append(QStringLiteral("收到数据 ：a\r\nb") + QChar(0) + QStringLiteral("\tc\x7f")));
    // SkipEmptyParts drops the empty piece after the final newline, so the count is 3 only if no
    // entry was split over several lines.
    const QStringList lines = readAll(dir.filePath("a.log")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    // Each line must start with a date and time to the millisecond and one space; group 1 is the
    // entry as it was stored.
    const QRegularExpression stamped(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} (.*)$"));
    QCOMPARE(stamped.match(lines[0]).captured(1), QStringLiteral("[参数读取完毕]"));
    QCOMPARE(stamped.match(lines[1]).captured(1), QStringLiteral("second"));
    // Control characters are written as a backslash, x and two lowercase hex digits (CR as \x0d,
    // LF as \x0a, NUL as \x00, DEL as \x7f), while the tab is kept as it is.
    QCOMPARE(stamped.match(lines[2]).captured(1), QStringLiteral("收到数据 ：a\\x0d\\x0ab\\x00\tc\\x7f"));
}

void TestFieldKit::sessionLogRotatesAndPrunes_data()
{
    // Old files present before the session: (day offset, size); which survive.
    QTest::addColumn<QList<int>>("ageDays");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<qint64>("maxTotal");
    QTest::addColumn<QList<bool>>("kept");
    QTest::newRow("young files stay") << QList<int>{1, 5} << QList<int>{10, 10} << qint64(1000)
                                      << QList<bool>{true, true};
    // Age is counted back from the date the clock returns: 29 days is inside the thirty-day limit,
    // while 31 and 400 are past it.
    QTest::newRow("older than thirty days go") << QList<int>{29, 31, 400} << QList<int>{10, 10, 10} << qint64(1000)
                                               << QList<bool>{true, false, false};
    // Three 400-byte files make 1200 bytes, over the 1000 limit. Removing the oldest (3 days)
    // leaves 800 plus the new entry, which fits, so the two newer files stay.
    QTest::newRow("over the total, oldest first") << QList<int>{1, 2, 3} << QList<int>{400, 400, 400}
                                                  << qint64(1000) << QList<bool>{true, true, false};
}

void TestFieldKit::sessionLogRotatesAndPrunes()
{
    QFETCH(QList<int>, ageDays);
    QFETCH(QList<int>, sizes);
    QFETCH(qint64, maxTotal);
    QFETCH(QList<bool>, kept);
    QTemporaryDir dir;
    // The clock lambda captures today by reference, so moving today later sends entries to another
    // day's file without waiting for real time.
    QDate today(2026, 12, 12);
    // The limits are thirty days and maxTotal bytes, matching the ages and totals the data rows
    // are built around.
    SessionLog log(dir.path(), {30, maxTotal}, [&today] { return today; });
    for (int i = 0; i < ageDays.size(); ++i) {
        // fileFor gives the path of a given day's file. Writing sizes[i] bytes there creates a
        // fake older log before the session starts.
        QFile f(log.fileFor(today.addDays(-ageDays[i])));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(sizes[i], 'x'));
    }
    QFile other(dir.filePath("notes.txt")); // not a log: never touched
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    // The survival checks come only after the first append, so pruning must have happened by then.
    QVERIFY(log.append(QStringLiteral("first")));
    for (int i = 0; i < ageDays.size(); ++i)
        QVERIFY2(QFile::exists(log.fileFor(today.addDays(-ageDays[i]))) == kept[i], qPrintable(QString::number(i)));
    QVERIFY(QFile::exists(dir.filePath("notes.txt")));

    // A second session the same day appends; the next day starts a file.
    SessionLog again(dir.path(), {30, maxTotal}, [&today] { return today; });
    // A second SessionLog on the same folder and day appends to the same file rather than
    // replacing it.
    QVERIFY(again.append(QStringLiteral("second")));
    // The same instance must follow the clock: after the day changes, its next entry goes to the
    // new day's file.
    today = today.addDays(1);
    QVERIFY(again.append(QStringLiteral("third")));
    // The 12 December file keeps both same-day entries and none of the next day's.
    const QString first = readAll(log.fileFor(QDate(2026, 12, 12)));
    QVERIFY(first.contains(QStringLiteral(" first\n")) && first.contains(QStringLiteral(" second\n")));
    QVERIFY(!first.contains(QStringLiteral("third")));
    // Entries follow the time stamp's space and end with a newline, as the suffix " third\n"
    // shows.
    QVERIFY(readAll(log.fileFor(today)).endsWith(QStringLiteral(" third\n")));
}

void TestFieldKit::unwritableLogSaysSoOnce_data()
{
    QTest::addColumn<bool>("fileInTheWay");
    // A folder that cannot be made (a file holds its name), and a log whose
    // disk is full (/dev/full takes no byte).
    QTest::newRow("folder cannot be made") << true;
    QTest::newRow("disk full") << false;
}

void TestFieldKit::unwritableLogSaysSoOnce()
{
    QFETCH(bool, fileInTheWay);
    QTemporaryDir dir;
    QString error;
    if (fileInTheWay) {
        // A plain file named logs takes the place of the folder, so logs/sub can never be created.
        QFile blocker(dir.filePath("logs"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Only a folder is given here, so the day's clock and the limits are SessionLog's
        // defaults.
        SessionLog log(dir.filePath("logs/sub"));
        QVERIFY(!log.append(QStringLiteral("a"), &error));
        QVERIFY(error.contains(dir.filePath("logs/sub")));
        // The failure is reported once. After that append returns true and drops the entry, so a
        // caller that shows a message on false shows exactly one.
        QVERIFY(log.append(QStringLiteral("b"))); // said once; dropped in silence
    } else {
        LogFile log;
        // Opening /dev/full for writing succeeds; only the writes fail.
        QVERIFY(log.open(QStringLiteral("/dev/full"), &error));
        QVERIFY(!log.append(QStringLiteral("a"), &error));
        QVERIFY(error.startsWith(QStringLiteral("/dev/full")));
        // A failed write leaves the LogFile closed.
        QVERIFY(!log.isOpen());
    }
}

void TestFieldKit::windowLogsEverySessionByDefault()
{
    QTemporaryDir dir;
    const QString folder = makeDeviceFolder(dir.path(), "device");
    // Pointing XDG_DATA_HOME into the temporary folder puts the session log folder under dir/data;
    // the next two lines check this before anything is written.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    const QString logFile = SessionLog(settings::sessionLogFolder()).fileFor(QDate::currentDate());
    QVERIFY(logFile.startsWith(dir.filePath("data")));
    {
        Program program;
        // A result of -1 comes with a running window. The refused start in
        // deviceFoldersSwitchAndPersist returns 2 and has no window.
        QCOMPARE(program.start({folder}), -1);
        // Both plain log lines and dialogue lines go into the session log, with nothing else set.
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
    // Removed so that later tests use the normal data location again.
    qunsetenv("XDG_DATA_HOME");
}

void TestFieldKit::fullLogFileGivesOneMessage()
{
    QTemporaryDir dir;
    // The daily session log is off, so the only log file written is the one given by --log.
    settings::setSessionLogEnabled(false);
    Program program;
    // With --log /dev/full every line written to that file fails.
    QCOMPARE(program.start({makeDeviceFolder(dir.path(), "device"), "--log", "/dev/full"}), -1);
    MainWindow *w = program.window();
    for (int i = 0; i < 5; ++i)
        w->session()->reporter().log(QStringLiteral("line %1").arg(i));
    // Five failed lines give a single message box, not five.
    QCOMPARE(messageBoxes(w), 1);
    // The program goes on.
    w->session()->reporter().log(QStringLiteral("more"));
    QCOMPARE(messageBoxes(w), 1);
}

void TestFieldKit::portListFollowsAndReconnects()
{
    QTemporaryDir dir;
    QDir::setCurrent(makeDeviceFolder(dir.path(), "device")); // the script answers the open
    // The adapter is a pseudo-terminal behind a fixed name, as a udev link
    // would be; the test plays the system's port list.
    const QString link = dir.filePath("ttyTEST0");
    // QFile::link does not replace an existing file, so the old link is removed first. Each new
    // pseudo-terminal then appears behind the same fixed name.
    auto plug = [&link](const PtyPair &pty) {
        QFile::remove(link);
        return QFile::link(pty.slavePath(), link);
    };
    QVector<PortInfo> system;
    MainWindow w;
    w.show();
    Session *s = w.session();
    // A 100 ms reply timeout makes the script's exchanges at opening end quickly when nothing
    // answers.
    s->protocol().timeouts.overrideReplyTimeout(100);
    s->ports().setSource([&system] { return system; });
    auto *box = w.findChild<QComboBox *>("ComboBoxPort");
    QStringList log;
    // Collects every log line so later checks can search for the disconnect and reopen messages;
    // the window is the context, so the connection ends with it.
    connect(&s->reporter(), &Reporter::logLine, &w, [&log](const QString &line) { log << line; });

    auto pty = std::make_unique<PtyPair>();
    QVERIFY(plug(*pty));
    // The entry has a name, a description and a serial number; the combo box shows them as checked
    // two lines below.
    const PortInfo adapter{link, QStringLiteral("Test adapter"), QStringLiteral("SN1"), {}};
    system = {adapter};
    // Within a second, with what the system says of it.
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(link) >= 0, 1000);
    // Item data is the port name. The text is the name, two spaces, then the description and "SN"
    // with the serial number in parentheses.
    QCOMPARE(box->itemText(box->findData(link)), link + QStringLiteral("  (Test adapter, SN SN1)"));
    box->setCurrentIndex(box->findData(link));
    w.findChild<QComboBox *>("ComboBoxBaud")->setCurrentText("9600");
    w.findChild<QCheckBox *>("CheckBoxAutoReconnect")->setChecked(true);
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(s->channel().isSerialOpen());
    // The open also starts the device folder's script work, so the test waits until nothing is
    // busy before going on.
    QTRY_VERIFY(!s->operations().isBusy());

    // Another adapter arrives: the choice stays.
    PtyPair otherLine;
    const PortInfo other{otherLine.slavePath(), {}, {}, {}};
    system = {other, adapter};
    // The new adapter is listed first, yet the selection still points at the same port name.
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(other.name) >= 0, 1000);
    QCOMPARE(box->currentData().toString(), link);

    // Unplugged while open: closed cleanly, the name kept for its return.
    pty->closeMaster();
    system = {other};
    QTRY_VERIFY(!s->channel().isSerialOpen());
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(link) < 0, 1000);
    QCOMPARE(box->currentText(), link);
    // The log line for the disconnect names the port.
    QVERIFY(log.join('\n').contains(QStringLiteral("[串口%1已断开").arg(link)));

    // Back, listed before its device node can be opened (as udev may
    // list it): the reopening keeps trying, then takes the new line with
    // the same settings.
    QFile::remove(link);
    system = {other, adapter};
    // 700 ms lets several reopen attempts fail; the port must still be closed afterwards.
    QTest::qWait(700);
    QVERIFY(!s->channel().isSerialOpen());
    auto again = std::make_unique<PtyPair>();
    QVERIFY(plug(*again));
    QTRY_VERIFY_WITH_TIMEOUT(s->channel().isSerialOpen(), 2000);
    // The reopen message gives the baud rate chosen before the unplug, 9600.
    QTRY_VERIFY(log.join('\n').contains(QStringLiteral("[串口%1已自动重新打开,BaudRate=9600,参数=").arg(link)));
    QCOMPARE(box->currentData().toString(), link);
    QTRY_VERIFY(!s->operations().isBusy());
    QVERIFY(s->protocol().sendRaw("ping"));
    // The bytes reach the new pseudo-terminal; endsWith allows for anything the script sent
    // earlier after reopening.
    QVERIFY(again->read(100).endsWith("ping"));

    // Closed by hand, it stays closed when the adapter comes and goes.
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(!s->channel().isSerialOpen());
    system = {};
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(link) < 0, 1000);
    system = {adapter};
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(link) >= 0, 1000);
    // A short wait gives any reopen attempt time to happen before checking that none did.
    QTest::qWait(100);
    QVERIFY(!s->channel().isSerialOpen());
}

void TestFieldKit::rtuReadWithoutReplySaysSo()
{
    QTemporaryDir dir;
    QDir::setCurrent(makeDeviceFolder(dir.path(), "device"));
    PtyPair silent; // a device that never answers
    MainWindow w;
    w.show();
    Session *s = w.session();
    s->protocol().timeouts.overrideReplyTimeout(100);
    // The path is typed into the edit field because it is not in the port list.
    w.findChild<QComboBox *>("ComboBoxPort")->setEditText(silent.slavePath());
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(s->channel().isSerialOpen());
    QTRY_VERIFY(!s->operations().isBusy());
    QStringList log;
    connect(&s->reporter(), &Reporter::logLine, &w, [&log](const QString &line) { log << line; });
    // The exact text that is counted for each read without a reply.
    const QString noReply = QStringLiteral("RTU读取失败，设备无响应！");

    // Each read asked for by hand says so.
    auto *read = w.findChild<QPushButton *>("ButtonRtuRead");
    // Each manual click adds exactly one message: first 1, then 2.
    for (int i = 1; i <= 2; ++i) {
        read->click();
        QTRY_COMPARE(log.count(noReply), i);
        QTRY_VERIFY(!s->operations().isBusy());
    }
    // Automatic reads say it once, not twice a second.
    log.clear();
    w.findChild<QCheckBox *>("CheckBoxAutoRead")->setChecked(true);
    // Waits until at least three automatic read requests have gone out; with that many failures,
    // only one no-reply message may be logged.
    QTRY_VERIFY_WITH_TIMEOUT(log.join('\n').count(QStringLiteral("发送：01030000001845C0")) >= 3, 5000);
    QCOMPARE(log.count(noReply), 1);
    w.findChild<QCheckBox *>("CheckBoxAutoRead")->setChecked(false);

    // "确定" says what the slave address is now.
    auto *slave = w.findChild<QLineEdit *>("EditSlaveAddress");
    auto *status = w.findChild<PanelStatusBar *>("StatusBar1");
    slave->setText("12");
    w.findChild<QPushButton *>("ButtonApplySlave")->click();
    // A valid address is applied, and panel 3 of the status bar reports it.
    QCOMPARE(s->state().slaveAddress, 12);
    QCOMPARE(status->panelText(3), QStringLiteral("子站地址已设为 12"));
    slave->setText("x");
    w.findChild<QPushButton *>("ButtonApplySlave")->click();
    // Text that is not a number leaves the address at 12, and the status panel says the old value
    // is kept.
    QCOMPARE(s->state().slaveAddress, 12);
    QCOMPARE(status->panelText(3), QStringLiteral("子站地址无效，仍为 12"));
}

void TestFieldKit::historyKeepsTheNewestTwenty()
{
    // Entries "text 0" to "text 24"; even numbers are in hex mode, so "text 10" is hex and "text
    // 11" is not.
    for (int i = 0; i < 25; ++i)
        settings::rememberSend({QStringLiteral("text %1").arg(i), i % 2 == 0});
    // Same text and same mode as the earlier entry, so it moves to the front instead of being
    // added again.
    settings::rememberSend({QStringLiteral("text 10"), true}); // again: moves to the front
    const QVector<settings::HistoryEntry> history = settings::sendHistory();
    // After 25 entries, the newest kept are 24 down to 5. Moving "text 10" to the front does not
    // change the size, which stays at MaxHistory.
    QCOMPARE(history.size(), settings::MaxHistory);
    QCOMPARE(history[0], (settings::HistoryEntry{QStringLiteral("text 10"), true}));
    // "text 24" was the newest before "text 10" was sent again, and 24 is even, so it is hex.
    QCOMPARE(history[1], (settings::HistoryEntry{QStringLiteral("text 24"), true}));
    QCOMPARE(history.count(settings::HistoryEntry{QStringLiteral("text 10"), true}), 1);
    // The same text in the other mode is another entry.
    QVERIFY(history.contains(settings::HistoryEntry{QStringLiteral("text 11"), false}));
}

void TestFieldKit::windowRemembersBetweenRuns()
{
    QTemporaryDir dir;
    settings::setSessionLogEnabled(false);
    const QString folder = makeDeviceFolder(dir.path(), "device"); // no last file: the boxes are the user's
    QRect placed;
    {
        Program program;
        QCOMPARE(program.start({folder}), -1);
        MainWindow *w = program.window();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The window is placed only after it is exposed, so its size is known; the second run
        // compares only the size.
        w->setGeometry(QRect(40, 50, 900, 700));
        placed = w->geometry();
        w->findChild<QComboBox *>("ComboBoxPort")->setEditText(dir.filePath("ttyTYPED"));
        w->findChild<QComboBox *>("ComboBoxBaud")->setCurrentText("19200");
        w->findChild<QComboBox *>("ComboBoxFormat")->setCurrentText("7E1");
        w->findChild<QCheckBox *>("CheckBoxAutoReconnect")->setChecked(true);
        w->findChild<QSpinBox *>("SpinBoxInterval")->setValue(125);
        // The window is closed and the program destroyed before the second run starts, so
        // everything typed here must come back from the settings.
        w->close();
    }
    Program again;
    QCOMPARE(again.start({folder}), -1);
    MainWindow *w = again.window();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->geometry().size(), placed.size());
    QCOMPARE(w->findChild<QComboBox *>("ComboBoxPort")->currentText(), dir.filePath("ttyTYPED"));
    QCOMPARE(w->findChild<QComboBox *>("ComboBoxBaud")->currentText(), QStringLiteral("19200"));
    QCOMPARE(w->findChild<QComboBox *>("ComboBoxFormat")->currentText(), QStringLiteral("7E1"));
    QVERIFY(w->findChild<QCheckBox *>("CheckBoxAutoReconnect")->isChecked());
    // The setting must reach the session, not only the checkbox.
    QVERIFY(w->session()->autoReconnect());
    QCOMPARE(w->findChild<QSpinBox *>("SpinBoxInterval")->value(), 125);
}

void TestFieldKit::transparentInputInTheWindow()
{
    // History and interval are stored before the window is built, so the window must read them
    // when it is created.
    settings::rememberSend({QStringLiteral("hello"), false});
    settings::rememberSend({QStringLiteral("01 03 00 00"), true});
    settings::setSendIntervalMs(250);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    MainWindow w;
    w.show();
    auto *input = w.findChild<QPlainTextEdit *>("MemoTransparentInput");
    auto *hex = w.findChild<QCheckBox *>("CheckBoxHex");
    auto *history = w.findChild<QComboBox *>("ComboBoxHistory");
    QCOMPARE(w.findChild<QSpinBox *>("SpinBoxInterval")->value(), 250);
    QVERIFY(!w.findChild<QPushButton *>("ButtonStopSend")->isEnabled());

    // Picking an earlier input brings back its text and its mode.
    QCOMPARE(history->count(), 2);
    // Emitting activated acts as if the user picked the entry.
    emit history->activated(0);
    QCOMPARE(input->toPlainText(), QStringLiteral("01 03 00 00"));
    QVERIFY(hex->isChecked());
    emit history->activated(1);
    QCOMPARE(input->toPlainText(), QStringLiteral("hello"));
    QVERIFY(!hex->isChecked());

    // In hex mode Delete edits like Backspace; other characters are refused.
    hex->setChecked(true);
    input->setPlainText(QStringLiteral("01 02"));
    input->moveCursor(QTextCursor::Start);
    input->setFocus();
    // With the cursor at the start of "01 02", Delete removes the "0" and the letter X is ignored,
    // which leaves "1 02".
    QTest::keyClick(input, Qt::Key_Delete);
    QTest::keyClick(input, Qt::Key_X);
    QCOMPARE(input->toPlainText(), QStringLiteral("1 02"));
    input->moveCursor(QTextCursor::End);
    // Backspace at the end removes the last "2", which leaves "1 0".
    QTest::keyClick(input, Qt::Key_Backspace);
    QCOMPARE(input->toPlainText(), QStringLiteral("1 0"));

    // A send that could not start (no port) is not remembered.
    w.findChild<QPushButton *>("ButtonSendData")->click();
    // No port is open, so the send cannot start. After a short wait the history still holds only
    // the two seeded entries.
    QTest::qWait(50);
    QCOMPARE(history->count(), 2);
}

void TestFieldKit::stopEndsARunningSend()
{
    QTemporaryDir dir;
    QDir::setCurrent(makeDeviceFolder(dir.path(), "device"));
    PtyPair line;
    MainWindow w;
    w.show();
    Session *s = w.session();
    s->protocol().timeouts.overrideReplyTimeout(100);
    w.findChild<QComboBox *>("ComboBoxPort")->setEditText(line.slavePath());
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(s->channel().isSerialOpen());
    QTRY_VERIFY(!s->operations().isBusy());
    // Drains what the opening script sent, and resetting the counters makes the byte count below
    // cover only this send.
    line.readAvailable();
    s->link().resetCounters();

    w.findChild<QPlainTextEdit *>("MemoTransparentInput")->setPlainText("ping");
    // 100 repetitions 50 ms apart would take about five seconds; Stop is clicked after 300 ms.
    w.findChild<QComboBox *>("ComboBoxRepeat")->setCurrentText("100");
    w.findChild<QSpinBox *>("SpinBoxInterval")->setValue(50);
    auto *stop = w.findChild<QPushButton *>("ButtonStopSend");
    // While it runs: Stop is offered, the device folder cannot change
    // under it; then Stop is clicked.
    bool checked = false;
    // The timer can fire only while the click below is still running, so the send must keep events
    // flowing until it ends.
    QTimer::singleShot(300, &w, [&] {
        QVERIFY(stop->isEnabled());
        QVERIFY(!w.findChild<QAction *>("ActionDeviceFolder")->isEnabled());
        QVERIFY(!w.findChild<QMenu *>("MenuRecentFolders")->menuAction()->isEnabled());
        stop->click();
        checked = true;
    });
    w.findChild<QPushButton *>("ButtonSendData")->click(); // returns when the send has ended
    QVERIFY(checked);
    QVERIFY(!stop->isEnabled());
    const QByteArray sent = line.read(400, 200);
    // Each repetition is the 4 bytes of "ping", so 24 bytes received means 6 repetitions.
    const int repetitions = int(sent.size() / 4);
    // More than one went out, and fewer than the full 100.
    QVERIFY(repetitions > 1 && repetitions < 100);
    QCOMPARE(sent, QByteArray("ping").repeated(repetitions));
    // The link counter agrees with what the device side received.
    QCOMPARE(s->link().sentByteCount(), quint32(sent.size()));
    QTRY_VERIFY(w.findChild<QPlainTextEdit *>("MemoTransparentDialogue")
                    ->toPlainText()
                    .endsWith(QStringLiteral("发送数据：ping[%1次]").arg(repetitions)));
    // Not all of it went: the input stays for another try.
    QCOMPARE(w.findChild<QPlainTextEdit *>("MemoTransparentInput")->toPlainText(), QStringLiteral("ping"));
    // Once the send ends, the device folder can be changed again.
    QVERIFY(w.findChild<QAction *>("ActionDeviceFolder")->isEnabled());
}

void TestFieldKit::logFollowsAfterTheAccessField()
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *memo = w.findChild<QPlainTextEdit *>("Memo1");
    // Adds 200 numbered lines starting at from, then lets the view update.
    auto emitLines = [&w](int from) {
        for (int i = from; i < from + 200; ++i)
            w.session()->reporter().log(QStringLiteral("line %1").arg(i));
        QCoreApplication::processEvents();
    };
    emitLines(0);
    QTRY_COMPARE(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
    // Ctrl+A in the log shows the access-code field above the log, which shrinks the visible log
    // area.
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier); // the access-code field appears above the log
    QVERIFY(w.findChild<QLineEdit *>("EditAccessCode")->isVisible());
    QCoreApplication::processEvents();
    emitLines(200);
    QTRY_VERIFY(memo->toPlainText().endsWith(QStringLiteral("line 399")));
    // The view still follows new lines after the layout change.
    QCOMPARE(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());

    // A user who scrolled up is left where he is.
    memo->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    emitLines(400);
    QTRY_VERIFY(memo->toPlainText().endsWith(QStringLiteral("line 599")));
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
}

void TestFieldKit::deviceFoldersSwitchAndPersist()
{
    QTemporaryDir dir;
    settings::setSessionLogEnabled(false);
    // Folder a names wl260.txt as its last file and b names wl260-io.txt; none has no script.js.
    const QString a = makeDeviceFolder(dir.path(), "a", "wl260.txt");
    const QString b = makeDeviceFolder(dir.path(), "b", "wl260-io.txt");
    const QString none = dir.filePath("none");
    QDir().mkpath(none);
    {
        Program program;
        QCOMPARE(program.start({a}), -1);
        // Starting in a folder makes it the current directory.
        QCOMPARE(QDir::currentPath(), a);
        // QTRY allows the last file to be loaded after start returns.
        QTRY_COMPARE(program.window()->session()->files().path(), QDir(a).filePath("wl260.txt"));
        QVERIFY(program.window()->scriptLoadError().isEmpty());
        QCOMPARE(program.window()->session()->script().evaluate("DeviceFolderName").text, QStringLiteral("a"));

        // Another folder: its script and its last file; the old window goes.
        QPointer<MainWindow> first = program.window();
        QVERIFY(program.openDeviceFolder(b));
        QCOMPARE(QDir::currentPath(), b);
        // The old window is deleted later, so the test waits for it.
        QTRY_VERIFY(!first);
        QTRY_COMPARE(program.window()->session()->files().path(), QDir(b).filePath("wl260-io.txt"));
        QCOMPARE(program.window()->session()->script().evaluate("DeviceFolderName").text, QStringLiteral("b"));

        // A folder without script.js is refused; the current one stays.
        QVERIFY(!program.openDeviceFolder(none));
        QCOMPARE(QDir::currentPath(), b);
        // The refusal is shown as one message box on the window that stays.
        QCOMPARE(messageBoxes(program.window()), 1);
        QVERIFY(program.window()->findChildren<QMessageBox *>("MessageBox")[0]->text().contains("script.js"));

        // Unwritten edits: the user is asked, and "Cancel" keeps the folder.
        Session *s = program.window()->session();
        // A pending edit makes switching folders ask first.
        s->lists().addPending(QStringLiteral("0034"));
        // Answering false stands for Cancel, so the switch is refused and b stays current.
        s->reporter().ask = [](const QString &, const QString &) { return false; };
        QVERIFY(!program.openDeviceFolder(a));
        QCOMPARE(QDir::currentPath(), b);
    }
    // The recent list survives a restart, newest first.
    QCOMPARE(settings::recentFolders(), (QStringList{b, a}));
    // `dtuconf DIR` refuses a folder that is not one.
    Program refused;
    // Start returns 2 and makes no window for a folder without script.js.
    QCOMPARE(refused.start({none}), 2);
    QVERIFY(!refused.window());
}

void TestFieldKit::lastFolderOrTheDemonstration()
{
    QTemporaryDir dir;
    settings::setSessionLogEnabled(false);
    {
        // No folder known yet: the demonstration.
        Program program;
        // With no remembered folder, --last-folder falls back to the folder given by
        // --demo-folder, which becomes the current directory.
        QCOMPARE(program.start({"--last-folder", "--demo-folder", dir.filePath("demo")}), -1);
        QCOMPARE(QDir::currentPath(), dir.filePath("demo"));
        QVERIFY(settings::recentFolders().isEmpty()); // the demonstration's folder is not remembered
    }
    const QString a = makeDeviceFolder(dir.path(), "a");
    // Once a folder is remembered, --last-folder opens it without needing the demonstration.
    settings::rememberFolder(a);
    Program program;
    QCOMPARE(program.start({"--last-folder"}), -1);
    QCOMPARE(QDir::currentPath(), a);
}

QTEST_MAIN(TestFieldKit)
#include "tst_fieldkit.moc"
