// Whatever the user does while the device is busy: for every running
// operation and every attempted action, the action is either disabled or
// deferred until the operation has ended, and afterwards the device has
// received exactly what the log says was sent, every edited row is written
// and stored or still pending with its new value, the result panel showed
// the outcome of the operation that ran, and the device serves the list of
// the tab on screen.
#include "app/Application.h"
#include "app/CommandWindow.h"
#include "app/Instruments.h"
#include "app/MainWindow.h"
#include "app/PanelStatusBar.h"
#include "app/RtuTab.h"
#include "link/GbkText.h"
#include "params/ParameterTable.h"
#include "script/ScriptHost.h"
#include "session/Session.h"
#include "sim/SimTransports.h"
#include "sim/SimulatedDevice.h"

#include "SimBench.h"
#include "app/CompareWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The bytes the log says went to the device, in order: frame traces, the
// I/O panel's sends and the command window's raw sends.
QByteArray sentBytesInLog(const QStringList &log)
{
    QByteArray bytes;
    for (const QString &line : log) {
        if (line.startsWith(QStringLiteral("下行HEX：")))
            bytes += QByteArray::fromHex(line.mid(6).toLatin1());
        else if (line.startsWith(QStringLiteral("下行ASCII：")))
            bytes += gbk::encode(line.mid(8));
        else if (line.startsWith(QStringLiteral("下行：")))
            bytes += QByteArray::fromHex(line.mid(3).remove(QLatin1Char(' ')).toLatin1());
        else if (const qsizetype at = line.indexOf(QStringLiteral(" 发送：")); at > 0)
            bytes += QByteArray::fromHex(line.mid(at + 4).toLatin1());
    }
    return bytes;
}

// The sample device in a working folder of its own, a slow simulated
// device on a pseudo-terminal, and the window with the port open.
struct Bench
{
    QTemporaryDir dir;
    QString oldDir = QDir::currentPath();
    SampleDevice sample;
    SimulatedDevice &device = sample.device;
    QByteArray received;
    std::unique_ptr<MainWindow> window;
    QStringList log;
    int questions = 0;
    // Hex value of every row the user edited, as the edit left it.
    QMap<QString, QString> edited;

    Bench()
    {
        const QString examples = QStringLiteral(DTU_EXAMPLES);
        for (const char *name : {"script.js", "wl260.txt", "wl260-io.txt"})
            QFile::copy(examples + '/' + name, dir.filePath(name));
        QFile last(dir.filePath("lastfile.log"));
        if (last.open(QIODevice::WriteOnly))
            last.write(dir.filePath("wl260.txt").toLocal8Bit());
        last.close();
        QDir::setCurrent(dir.path());
        device.faults.firstByteDelayMs = 20;
        QObject::connect(&device, &SimulatedDevice::received, [this](const QByteArray &b) { received += b; });

        window = std::make_unique<MainWindow>();
        Session *s = session();
        s->protocol().timeouts.overrideReplyTimeout(1500);
        s->protocol().timeouts.workMode = 100;
        s->protocol().timeouts.continuationPolls = 3;
        s->reporter().ask = [this](const QString &, const QString &) {
            ++questions;
            return true;
        };
        // Over pending edits: keep them, or write them first.
        s->reporter().choose = [this](const QString &, const QString &, const QStringList &) {
            ++questions;
            return 0;
        };
        QObject::connect(&s->reporter(), &Reporter::logLine, [this](const QString &line) { log << line; });
        window->show();
    }

    ~Bench()
    {
        window.reset();
        QDir::setCurrent(oldDir);
    }

    bool start()
    {
        if (!QTest::qWaitFor([this] { return session()->lists().main.size() > 0; }))
            return false;
        window->findChild<QComboBox *>("ComboBoxPort")->setEditText(sample.devicePath());
        window->findChild<QPushButton *>("ButtonOpenPort")->click();
        return QTest::qWaitFor([this] { return !session()->operations().isBusy(); })
               && session()->channel().isSerialOpen();
    }

    Session *session() const { return window->session(); }
    ParameterTable &main() const { return session()->lists().main; }
    QString panel() const { return window->findChild<PanelStatusBar *>("StatusBar1")->panelText(3); }
    RtuTab *rtu() const { return window->findChild<RtuTab *>("TabSheet6"); }
    QAction *action(const char *name) const { return window->findChild<QAction *>(name); }
    QPushButton *button(const char *name) const { return window->findChild<QPushButton *>(name); }
    CompareWindow *compare() const { return window->findChild<CompareWindow *>("CompareWindow"); }

    // Types `text` into a row, as the in-place editor would.
    void edit(const QString &number, const QString &text)
    {
        const int row = main().findRow(number);
        QVERIFY(session()->editor().applyText(main(), row, text));
        edited[number] = main().row(row).hexValue;
    }
};

// A control greyed while the device is busy, one whose effect waits for
// the operation to end, or the one that acts on the operation (cancel).
enum class Attempt { Disabled, Deferred, Acts };

} // namespace

class TestBusyMatrix : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initApplication(); }
    void busyMatrix_data();
    void busyMatrix();
    void backgroundReadDefersEachActionOnce_data();
    void backgroundReadDefersEachActionOnce();
};

void TestBusyMatrix::busyMatrix_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("attempted");
    QTest::addColumn<QString>("panelAfter"); // "-" for unchanged
    // Each operation, what the panel says when it ends, and what it says
    // when the user cancels it.
    struct Operation
    {
        const char *name;
        QString done;
        QString cancelled;
    };
    const QString readCancelled = QStringLiteral("[参数读取已取消]");
    const QString writeCancelled = QStringLiteral("[参数设置已取消，未写入的参数仍为已修改]");
    const QList<Operation> operations{
        {"read", QStringLiteral("[参数读取完毕]"), readCancelled},
        {"write three rows", QStringLiteral("[参数设置成功]"), writeCancelled},
        // the 13 rows read back after the write
        {"batch write", QStringLiteral("[校验完毕：13 个参数读回与写入一致]"), writeCancelled},
        {"restore defaults", QStringLiteral("[参数设置成功]"), QStringLiteral("[操作已取消]")},
        {"rtu read window", "-", "-"},
        {"command", "-", "-"},
        {"repeated send", "-", "-"},
        // cancelled while the device is caught, before any read
        {"slow work-mode switch", QStringLiteral("[参数读取完毕]"), QStringLiteral("[操作已取消]")},
        {"compare", QStringLiteral("[参数读取完毕]"), readCancelled},
        {"write differences", QStringLiteral("[参数读取完毕]"), writeCancelled},
    };
    const QStringList attempts{"read", "set",  "batch write", "restore", "reset", "tab change", "file load",
                               "rocker", "send", "command", "compare", "write differences", "cancel"};
    for (const Operation &op : operations)
        for (const QString &attempt : attempts)
            QTest::addRow("%s / %s", op.name, qPrintable(attempt))
                << QString::fromLatin1(op.name) << attempt << (attempt == "cancel" ? op.cancelled : op.done);
}

void TestBusyMatrix::busyMatrix()
{
    QFETCH(QString, running);
    QFETCH(QString, attempted);
    QFETCH(QString, panelAfter);

    Bench b;
    QVERIFY(b.start());
    Session *s = b.session();
    b.edit("0033", "CMIOT"); // pending before the operation starts
    b.window->findChild<QPlainTextEdit *>("MemoTransparentInput")->setPlainText("hello");
    b.window->findChild<QComboBox *>("ComboBoxRepeat")->setCurrentText("100");
    b.device.faults.ignoreWorkModeAttempts = 2;
    if (running == "write differences" || attempted == "write differences") {
        // The window offers the rows that differ: 0033 (edited above).
        b.button("btCompare")->click();
        QTRY_VERIFY(b.compare() && b.compare()->isVisible() && !s->operations().isBusy());
        QCOMPARE(b.compare()->comparison().differingNumbers(), QStringList{"0033"});
    }
    const QString panelBefore = b.panel();
    const QByteArray outputsBefore = QByteArray::number(b.device.outputRegister(0));

    // What the attempted action does and what it must meet: a control that
    // is disabled, or one whose effect waits for the operation to end.
    QTableWidget *commands = b.window->commandWindow()->commandList();
    QObject *control = nullptr;
    std::function<void()> perform;
    Attempt expected = Attempt::Disabled;
    if (attempted == "read") {
        control = b.button("btRead");
        perform = [&] { b.button("btRead")->click(); };
    } else if (attempted == "set") {
        control = b.button("btWrite");
        perform = [&] { b.button("btWrite")->click(); };
    } else if (attempted == "batch write" || attempted == "restore" || attempted == "reset") {
        const char *name = attempted == "batch write" ? "N4" : attempted == "restore" ? "N1" : "N6";
        control = b.action(name);
        perform = [&b, name] { b.action(name)->trigger(); };
    } else if (attempted == "compare") {
        control = b.button("btCompare");
        perform = [&] { b.button("btCompare")->click(); };
    } else if (attempted == "write differences") {
        control = b.compare()->writeDifferencesButton();
        perform = [&] { b.compare()->writeDifferencesButton()->click(); };
    } else if (attempted == "file load") {
        control = b.action("N5");
        perform = [] { QFAIL("the file menu's load item is enabled while the device is busy"); };
    } else if (attempted == "send") {
        control = b.button("ButtonSendData");
        perform = [&] { b.button("ButtonSendData")->click(); };
    } else if (attempted == "command") {
        control = commands;
        perform = [commands] { emit commands->cellDoubleClicked(1, 0); };
    } else if (attempted == "tab change") {
        // To the interface list: the device must end up serving it.
        expected = Attempt::Deferred;
        perform = [&] { b.window->tabs()->setCurrentIndex(MainWindow::InterfacePage); };
    } else if (attempted == "rocker") {
        expected = Attempt::Deferred;
        perform = [&] { b.rtu()->rocker(0)->click(); };
    } else if (attempted == "cancel") {
        expected = Attempt::Acts;
        control = b.button("ButtonCancelOperation");
        perform = [&] { b.button("ButtonCancelOperation")->click(); };
    }

    // The attempt comes while the operation waits; the user also edits a
    // row meanwhile (the first row a write sends).
    bool attemptedWhileBusy = false;
    bool controlWasEnabled = false;
    QTimer::singleShot(0, [&] {
        attemptedWhileBusy = s->operations().isForegroundBusy();
        b.edit("0031", "10.0.0.9");
        controlWasEnabled = control && (qobject_cast<QWidget *>(control) ? qobject_cast<QWidget *>(control)->isEnabled()
                                                                         : qobject_cast<QAction *>(control)->isEnabled());
        QCOMPARE(b.window->findChild<QLabel *>("LabelBusy")->isVisibleTo(b.window.get()), true);
        if (expected == Attempt::Acts) // shown with the busy state only
            controlWasEnabled = controlWasEnabled && qobject_cast<QWidget *>(control)->isVisibleTo(b.window.get());
        if (!control || controlWasEnabled)
            perform();
    });

    // When the operation ends: what the panel says, and whether a deferred
    // action has shown any effect yet.
    QString panelAtEnd;
    int questionsAtEnd = -1;
    bool pendingAtEnd = false;
    QByteArray outputsAtEnd;
    auto ended = QObject::connect(&s->operations(), &OperationRunner::busyChanged, [&](bool busy) {
        if (busy || questionsAtEnd >= 0)
            return;
        panelAtEnd = b.panel();
        questionsAtEnd = b.questions;
        pendingAtEnd = !s->lists().pending().isEmpty();
        outputsAtEnd = QByteArray::number(b.device.outputRegister(0));
    });

    b.questions = 0;
    if (running == "read") {
        b.button("btRead")->click();
    } else if (running == "write three rows") {
        b.edit("0032", "9000");
        b.edit("0034", "120");
        b.edit("0031", "10.0.0.8");
        b.button("btWrite")->click();
    } else if (running == "batch write") {
        b.action("N4")->trigger();
    } else if (running == "restore defaults") {
        b.action("N1")->trigger();
    } else if (running == "rtu read window") {
        b.rtu()->readButton()->click();
    } else if (running == "command") {
        emit commands->cellDoubleClicked(1, 0);
    } else if (running == "repeated send") {
        b.button("ButtonSendData")->click();
    } else if (running == "slow work-mode switch") {
        b.action("N3")->trigger();
    } else if (running == "compare") {
        b.button("btCompare")->click();
    } else if (running == "write differences") {
        b.compare()->writeDifferencesButton()->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(questionsAtEnd >= 0, 10000);
    QObject::disconnect(ended);
    QVERIFY2(attemptedWhileBusy, "the attempt came after the operation had ended");

    // Everything deferred has run and the line is quiet.
    QTRY_VERIFY_WITH_TIMEOUT(!s->operations().isBusy(), 10000);
    QTest::qWait(50);
    QTRY_VERIFY_WITH_TIMEOUT(!s->operations().isBusy(), 10000);

    if (expected == Attempt::Disabled) {
        QVERIFY2(!controlWasEnabled, "the control was enabled while the device was busy");
    } else if (expected == Attempt::Acts) {
        QVERIFY2(controlWasEnabled, "cancel was not offered while the device was busy");
        // The cancel ended with its operation: the next one runs in full.
        QVERIFY(!s->state().cancelRequested);
        QVERIFY(!b.button("ButtonCancelOperation")->isVisibleTo(b.window.get()));
        b.button("btRead")->click();
        QCOMPARE(b.panel(), QStringLiteral("[参数读取完毕]"));
    } else if (attempted == "tab change") {
        QCOMPARE(b.device.channel(), 0);
        // Its own question, and the one about the row edited before a read.
        const int questionsForOperation = int(running == "restore defaults" || running == "slow work-mode switch")
                                          + int(running == "read" || running == "slow work-mode switch");
        QCOMPARE(questionsAtEnd, questionsForOperation); // not asked while the operation ran
        QCOMPARE(b.questions, questionsForOperation + int(pendingAtEnd)); // asked once it had ended
    } else if (attempted == "rocker") {
        QCOMPARE(outputsAtEnd, outputsBefore); // not written while the operation ran
        QTRY_COMPARE(b.device.outputRegister(0), quint16(1));
        QVERIFY(b.rtu()->rocker(0)->isChecked());
    }

    QCOMPARE(panelAtEnd, panelAfter == "-" ? panelBefore : panelAfter);
    QVERIFY(!b.log.contains(Reporter::busyText())); // nothing had to be refused
    QTRY_COMPARE(b.received.toHex(' '), sentBytesInLog(b.log).toHex(' '));

    // A read over a row edited before it was asked for keeps the edit (the
    // user chose so), with the device's value beside it; an edit made while
    // it ran wins too.
    const bool reads = running == "read" || running == "slow work-mode switch";
    if (reads) {
        QCOMPARE(b.main().rowValueText("0033"), QStringLiteral("CMIOT"));
        const QModelIndex cell = b.main().index(b.main().findRow("0033"), ParameterTable::ValueText);
        if (s->lists().isPending(s->lists().main, "0033"))
            QVERIFY2(cell.data(Qt::ToolTipRole).toString().contains(QStringLiteral("CMNET")),
                     qPrintable(cell.data(Qt::ToolTipRole).toString()));
    }
    // Every edited row was written with the value the user left in it, and
    // the row kept that value, or it is still pending with it.
    for (auto it = b.edited.cbegin(); it != b.edited.cend(); ++it) {
        const ParameterRow &row = b.main().row(b.main().findRow(it.key()));
        QCOMPARE(row.hexValue, it.value());
        if (!s->lists().isPending(s->lists().main, it.key())) {
            const quint16 number = quint16(it.key().toUShort(nullptr, 16));
            QCOMPARE(b.device.mainSet().value(number).value.toHex().toUpper(), it.value().mid(4).toLatin1());
        }
    }

    // The device serves the list of the tab on screen.
    const int tab = b.window->tabs()->currentIndex();
    const int serving = tab == MainWindow::InterfacePage ? 0 : s->state().mainChannel;
    QCOMPARE(s->state().activeChannel, serving);
    QCOMPARE(b.device.channel(), serving);
}

void TestBusyMatrix::backgroundReadDefersEachActionOnce_data()
{
    // What each action sends, as command codes the device receives.
    QTest::addColumn<QString>("attempted");
    QTest::addColumn<QString>("frame");
    QTest::newRow("read") << "read" << "E001";
    QTest::newRow("set") << "set" << "0033";
    QTest::newRow("restore") << "restore" << "E00B";
    QTest::newRow("reset") << "reset" << "E00A";
    QTest::newRow("batch write") << "batch write" << "0030";
    QTest::newRow("tab change") << "tab change" << "E050";
    QTest::newRow("command") << "command" << "E006";
}

// An automatic read holds the device without greying the window: what the
// user does meanwhile runs once the read is over, once however often it was
// clicked.
void TestBusyMatrix::backgroundReadDefersEachActionOnce()
{
    QFETCH(QString, attempted);
    QFETCH(QString, frame);
    Bench b;
    QVERIFY(b.start());
    Session *s = b.session();
    b.edit("0033", "CMIOT");
    QTableWidget *commands = b.window->commandWindow()->commandList();
    std::function<void()> perform;
    if (attempted == "read")
        perform = [&] { b.button("btRead")->click(); };
    else if (attempted == "set")
        perform = [&] { b.button("btWrite")->click(); };
    else if (attempted == "restore" || attempted == "reset" || attempted == "batch write") {
        const char *name = attempted == "restore" ? "N1" : attempted == "reset" ? "N6" : "N4";
        perform = [&b, name] { b.action(name)->trigger(); };
    } else if (attempted == "tab change")
        perform = [&] { b.window->tabs()->setCurrentIndex(MainWindow::InterfacePage); };
    else
        perform = [commands] { emit commands->cellDoubleClicked(1, 0); };

    b.sample.frames.clear();
    b.rtu()->autoReadBox()->setChecked(true);
    QTRY_VERIFY(s->operations().isBusy());
    QVERIFY(!s->operations().isForegroundBusy());
    QVERIFY(b.button("btRead")->isEnabled()); // no grey flicker for an automatic read
    perform();
    perform(); // a double click
    QVERIFY(s->operations().isBusy());
    QCOMPARE(b.sample.frames.count(frame), 0); // waits for the read to end
    b.rtu()->autoReadBox()->setChecked(false);
    QTRY_VERIFY_WITH_TIMEOUT(b.sample.frames.count(frame) >= 1, 5000);
    QTRY_VERIFY(!s->operations().isBusy());
    QTest::qWait(100);
    QCOMPARE(b.sample.frames.count(frame), 1);
    QVERIFY(!b.log.contains(Reporter::busyText()));
}

QTEST_MAIN(TestBusyMatrix)
#include "tst_busymatrix.moc"
