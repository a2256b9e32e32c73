// The transparent test's input and timed sends in the window, and an RTU
// read that gets no answer.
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

// Drives a shown MainWindow through its transparent-send panel, its timed repeat sends and its RTU
// read, finding widgets by object name and checking what they show, what reaches the port and what
// the session logs. Before every test function, init() resets the window settings to the folder
// saved once by initTestCase(), and each test then makes a temporary folder its current directory.
// The two tests that need a port open the slave end of a PtyPair through the port combo box, wait
// until the serial channel is open and no operation is busy, and cut the reply timeout to 100 ms.
// A Send click returns only when the send has ended, so single-shot timers on the window act while
// a send is running.
class TestTimedSend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_startDir = fieldkit::startWindowTests(); }
    void init() { fieldkit::resetWindowSettings(m_startDir); }

    void transparentInputInTheWindow();
    void stopEndsARunningSend();
    void rtuReadWithoutReplySaysSo();

private:
    QString m_startDir;
};

void TestTimedSend::transparentInputInTheWindow()
{
    settings::rememberSend({QStringLiteral("hello"), false});
    settings::rememberSend({QStringLiteral("01 03 00 00"), true});
    settings::setSendIntervalMs(250);
    QTemporaryDir dir;
    // Whatever the window writes to its current directory lands in the temporary folder and goes
    // with it.
    QDir::setCurrent(dir.path());
    MainWindow w;
    w.show();
    auto *input = w.findChild<QPlainTextEdit *>("MemoTransparentInput");
    auto *hex = w.findChild<QCheckBox *>("CheckBoxHex");
    auto *history = w.findChild<QComboBox *>("ComboBoxHistory");
    QCOMPARE(w.findChild<QSpinBox *>("SpinBoxInterval")->value(), 250);
    // No send is running yet, so Stop starts disabled.
    QVERIFY(!w.findChild<QPushButton *>("ButtonStopSend")->isEnabled());

    // Picking an earlier input brings back its text and its mode.
    QCOMPARE(history->count(), 2);
    // Index 0 holds the entry remembered last, the hex one, so the history lists the newest input
    // first.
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
    // The cursor is at the start of "01 02", so Delete removes the leading '0' to give "1 02", and
    // X, not a hex digit, leaves that text unchanged.
    QTest::keyClick(input, Qt::Key_Delete);
    QTest::keyClick(input, Qt::Key_X);
    QCOMPARE(input->toPlainText(), QStringLiteral("1 02"));
    input->moveCursor(QTextCursor::End);
    // The cursor is at the end, so Backspace removes the final '2' to give "1 0".
    QTest::keyClick(input, Qt::Key_Backspace);
    QCOMPARE(input->toPlainText(), QStringLiteral("1 0"));

    // A send that could not start (no port) is not remembered.
    w.findChild<QPushButton *>("ButtonSendData")->click();
    // The short wait lets any queued handling of the failed send run before the history is
    // counted.
    QTest::qWait(50);
    QCOMPARE(history->count(), 2);
}

void TestTimedSend::stopEndsARunningSend()
{
    QTemporaryDir dir;
    QDir::setCurrent(makeDeviceFolder(dir.path(), "device"));
    PtyPair line;
    MainWindow w;
    w.show();
    Session *s = w.session();
    // A 100 ms reply timeout keeps any wait for a reply short.
    s->protocol().timeouts.overrideReplyTimeout(100);
    w.findChild<QComboBox *>("ComboBoxPort")->setEditText(line.slavePath());
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(s->channel().isSerialOpen());
    QTRY_VERIFY(!s->operations().isBusy());
    line.readAvailable();
    s->link().resetCounters();

    w.findChild<QPlainTextEdit *>("MemoTransparentInput")->setPlainText("ping");
    w.findChild<QComboBox *>("ComboBoxRepeat")->setCurrentText("100");
    w.findChild<QSpinBox *>("SpinBoxInterval")->setValue(50);
    auto *stop = w.findChild<QPushButton *>("ButtonStopSend");
    // While it runs: Stop is offered, the device folder cannot change
    // under it; then Stop is clicked.
    bool checked = false;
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
    // Each repetition is 4 bytes, so 24 bytes read back means 6 repetitions; with a 50 ms interval
    // and Stop at about 300 ms, the count must be more than 1 and fewer than the 100 asked for.
    const int repetitions = int(sent.size() / 4);
    QVERIFY(repetitions > 1 && repetitions < 100);
    QCOMPARE(sent, QByteArray("ping").repeated(repetitions));
    // The counters were zeroed after the port opened, so the link's sent count must equal exactly
    // the bytes seen at the other end.
    QCOMPARE(s->link().sentByteCount(), quint32(sent.size()));
    QTRY_VERIFY(w.findChild<TrafficView *>("MemoTransparentDialogue")
                    ->toPlainText()
                    .endsWith(QStringLiteral("发送数据：ping[%1次]").arg(repetitions)));
    // Not all of it went: the input stays for another try.
    QCOMPARE(w.findChild<QPlainTextEdit *>("MemoTransparentInput")->toPlainText(), QStringLiteral("ping"));
    // Once the send has ended, the device-folder action is enabled again.
    QVERIFY(w.findChild<QAction *>("ActionDeviceFolder")->isEnabled());

    // Text typed while a send runs is the next input: a send that completes
    // clears only what it sent.
    auto *input = w.findChild<QPlainTextEdit *>("MemoTransparentInput");
    w.findChild<QComboBox *>("ComboBoxRepeat")->setCurrentText("10");
    // The input is replaced at 100 ms, while ten repetitions at a 50 ms interval are still going.
    QTimer::singleShot(100, &w, [&] { input->setPlainText(QStringLiteral("next")); });
    w.findChild<QPushButton *>("ButtonSendData")->click();
    QTRY_VERIFY2(w.findChild<TrafficView *>("MemoTransparentDialogue")->toPlainText().endsWith(QStringLiteral("发送数据：ping[10次]")), qPrintable(w.findChild<TrafficView *>("MemoTransparentDialogue")->toPlainText().right(200)));
    QCOMPARE(input->toPlainText(), QStringLiteral("next"));
    // Ten repetitions of "ping" are 40 bytes; draining them keeps them out of the next count.
    line.read(40, 200);

    // "直到停止" goes on past any count until Stop; "其他次数" takes any
    // count typed into the box beside it.
    auto *repeat = w.findChild<QComboBox *>("ComboBoxRepeat");
    input->setPlainText(QStringLiteral("ping"));
    w.findChild<QSpinBox *>("SpinBoxInterval")->setValue(20);
    repeat->setCurrentIndex(repeat->findText(QStringLiteral("直到停止")));
    // At a 20 ms interval, a Stop at 600 ms must leave more than 3 repetitions.
    QTimer::singleShot(600, &w, [stop] { stop->click(); });
    w.findChild<QPushButton *>("ButtonSendData")->click();
    const int untilStopped = int(line.read(4000, 300).size() / 4);
    QVERIFY2(untilStopped > 3, qPrintable(QString::number(untilStopped)));
    QTRY_VERIFY(w.findChild<TrafficView *>("MemoTransparentDialogue")
                    ->toPlainText()
                    .endsWith(QStringLiteral("发送数据：ping[%1次]").arg(untilStopped)));
    auto *otherCount = w.findChild<QSpinBox *>("SpinBoxRepeatCount");
    // The count box stays hidden until "其他次数" is chosen.
    QVERIFY(otherCount->isHidden());
    repeat->setCurrentIndex(repeat->findText(QStringLiteral("其他次数")));
    QVERIFY(!otherCount->isHidden());
    otherCount->setValue(7);
    w.findChild<QSpinBox *>("SpinBoxInterval")->setValue(0);
    w.findChild<QPushButton *>("ButtonSendData")->click();
    // With a zero interval the seven repetitions go back to back, 7 times 4 makes 28 bytes.
    QCOMPARE(line.read(28, 500), QByteArray("ping").repeated(7));
    QTRY_VERIFY(w.findChild<TrafficView *>("MemoTransparentDialogue")->toPlainText().endsWith(QStringLiteral("发送数据：ping[7次]")));
}

void TestTimedSend::rtuReadWithoutReplySaysSo()
{
    QTemporaryDir dir;
    QDir::setCurrent(makeDeviceFolder(dir.path(), "device"));
    PtyPair silent; // a device that never answers
    MainWindow w;
    w.show();
    Session *s = w.session();
    s->protocol().timeouts.overrideReplyTimeout(100);
    w.findChild<QComboBox *>("ComboBoxPort")->setEditText(silent.slavePath());
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(s->channel().isSerialOpen());
    QTRY_VERIFY(!s->operations().isBusy());
    QStringList log;
    // Every line the reporter logs is collected so the no-reply message can be counted.
    connect(&s->reporter(), &Reporter::logLine, &w, [&log](const QString &line) { log << line; });
    const QString noReply = QStringLiteral("RTU读取失败，设备无响应！");

    // Each read asked for by hand says so.
    auto *read = w.findChild<QPushButton *>("ButtonRtuRead");
    // Each click must add exactly one more no-reply line, 1 and then 2, and the next click waits
    // until the read has finished.
    for (int i = 1; i <= 2; ++i) {
        read->click();
        QTRY_COMPARE(log.count(noReply), i);
        QTRY_VERIFY(!s->operations().isBusy());
    }
    // Automatic reads say it once, not twice a second.
    log.clear();
    w.findChild<QCheckBox *>("CheckBoxAutoRead")->setChecked(true);
    // Waits up to 5 s until the request frame has been logged at least three times.
    QTRY_VERIFY_WITH_TIMEOUT(log.join('\n').count(QStringLiteral("发送：01030000001845C0")) >= 3, 5000);
    // However many automatic reads failed, the no-reply message is logged once.
    QCOMPARE(log.count(noReply), 1);
    // Automatic reads are switched off before the slave-address checks.
    w.findChild<QCheckBox *>("CheckBoxAutoRead")->setChecked(false);

    // "确定" says what the slave address is now.
    auto *slave = w.findChild<QLineEdit *>("EditSlaveAddress");
    auto *status = w.findChild<PanelStatusBar *>("StatusBar1");
    slave->setText("12");
    w.findChild<QPushButton *>("ButtonApplySlave")->click();
    QCOMPARE(s->state().slaveAddress, 12);
    // Status panel 3 reports the address that was applied.
    QCOMPARE(status->panelText(3), QStringLiteral("子站地址已设为 12"));
    slave->setText("x");
    w.findChild<QPushButton *>("ButtonApplySlave")->click();
    // "x" is refused: the address stays 12 and the panel says so.
    QCOMPARE(s->state().slaveAddress, 12);
    QCOMPARE(status->panelText(3), QStringLiteral("子站地址无效，仍为 12"));
}

// QTEST_MAIN supplies main, which creates the application object and runs each private slot as a
// test.
QTEST_MAIN(TestTimedSend)
#include "tst_timedsend.moc"
