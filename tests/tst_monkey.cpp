// Random actions on the real window against a device whose every reply may
// be faulty (silent, refused, bad checksum, split, trailing byte, junk,
// late), with the line dropped and plugged back now and then. After every
// step the window must still tell the truth:
//   - every frame traced "下行：" reached the device, and the device got no
//     frame the log does not show (a line that drops may swallow the frame
//     it was sending);
//   - no success text without a good acknowledgement from the device;
//   - a pending row is shown blue, and only a pending row;
//   - once the device is idle, the tab on screen and the list it serves agree;
//   - a read reports "[参数读取完毕]" only while the device serves the list
//     shown, whatever files were loaded on whatever tab;
//   - no row shows a value as the device's once the connection has ended;
//   - no pending edit disappears in a step that neither asked the user nor
//     wrote a row;
//   - no file changes that the program did not load as a parameter file (a
//     JSON file of another program is among the files it is given).
// The seed and the number of steps come from MONKEY_SEED and MONKEY_STEPS
// (scripts/monkey.sh); CTest runs a few short seeds. A failing run prints its
// steps, which the same seed replays.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "params/ParameterTable.h"
#include "protocol/CommandFrame.h"
#include "session/Session.h"
#include "sim/SimTransports.h"
#include "sim/SimulatedDevice.h"

#include "SimBench.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

const QString kExamples = QStringLiteral(DTU_EXAMPLES);

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

// Counts the whole acknowledgements (00 F0) in what the device sends.
struct AckCounter
{
    QByteArray stream;
    int acks = 0;
    void take(const QByteArray &bytes)
    {
        stream += bytes;
        for (;;) {
            const qsizetype at = stream.indexOf("\xAA\x55");
            if (at < 0) {
                stream = stream.right(1);
                return;
            }
            stream.remove(0, at);
            if (stream.size() < 4 || stream.size() < frame::lengthField(stream) + 4)
                return; // the rest has not come yet
            const int size = frame::leadingFrameSize(stream, true);
            if (size > 0) {
                const QByteArray f = stream.left(size);
                const int words = frame::lengthField(f) - 2; // bytes before the checksum, after the length
                if ((words == 2 || words == 3) && f.right(4).left(2) == QByteArray::fromHex("00F0"))
                    ++acks;
                stream.remove(0, size);
            } else {
                stream.remove(0, 2); // no frame here
            }
        }
    }
};

} // namespace

class TestMonkey : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initApplication(); }
    void randomActionsKeepTheWindowTruthful_data();
    void randomActionsKeepTheWindowTruthful();
};

void TestMonkey::randomActionsKeepTheWindowTruthful_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("steps");
    const int seed = envNumber("MONKEY_SEED", 0);
    const int steps = envNumber("MONKEY_STEPS", 100);
    if (seed > 0) {
        QTest::addRow("seed %d", seed) << seed << steps;
        return;
    }
    for (const int s : {1, 2, 3})
        QTest::addRow("seed %d", s) << s << steps;
}

void TestMonkey::randomActionsKeepTheWindowTruthful()
{
    QFETCH(int, seed);
    QFETCH(int, steps);
    QTemporaryDir dir;
    for (const char *name : {"script.js", "wl260.txt", "wl260-io.txt"})
        QVERIFY(QFile::copy(kExamples + '/' + name, dir.filePath(name)));
    // Files a user may pick besides the device's own: one without interface
    // list, another program's JSON, and one that is gone.
    QByteArray plainText;
    {
        QFile in(dir.filePath("wl260.txt"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        plainText = in.readAll().replace("\"ExParamFile\": \"wl260-io.txt\"", "\"ExParamFile\": \"\"");
        QFile plain(dir.filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write(plainText);
    }
    const QByteArray foreignText = "{\"name\": \"router\", \"ports\": [1, 2]}\n";
    {
        QFile foreign(dir.filePath("router.json"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write(foreignText);
    }
    const QStringList loadable{"wl260.txt", "plain.txt", "router.json", "missing.txt"};
    auto contents = [&](const QString &name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const QByteArray interfaceText = contents("wl260-io.txt");
    {
        QFile last(dir.filePath("lastfile.log"));
        QVERIFY(last.open(QIODevice::WriteOnly));
        last.write(dir.filePath("wl260.txt").toLocal8Bit());
    }
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());

    SampleDevice sample(dir.path());
    SimulatedDevice &device = sample.device;
    device.faults.randomSeed = quint32(seed);
    device.steadyInputs = true;
    const QString line = dir.filePath("dtu-line");
    PtyEndpoint endpoint(&device);
    QString error;
    QVERIFY2(endpoint.open(line, &error), qPrintable(error));
    int deviceFrames = 0;
    connect(&device, &SimulatedDevice::event, this, [&](const QString &e) {
        if (e.startsWith(QLatin1String("command ")) || e.startsWith(QLatin1String("frame with a bad checksum")))
            ++deviceFrames;
    });
    AckCounter acks;
    connect(&device, &SimulatedDevice::output, this, [&](const QByteArray &bytes) { acks.take(bytes); });

    auto w = std::make_unique<MainWindow>();
    w->show();
    Session *s = w->session();
    s->protocol().timeouts.overrideReplyTimeout(150);
    s->protocol().timeouts.workMode = 30;
    // Device and window share this thread: a 160 ms quiet gap leaves room
    // for a process the machine holds up while the second half of a split
    // reply is due (as in the soak).
    s->protocol().timeouts.continuationPolls = 15;
    QTRY_VERIFY(s->lists().main.size() > 0);

    // What the log said, counted as it comes; its tail for a failure.
    QStringList log;
    int traced = 0;
    int successes = 0;
    const QStringList successTexts{QStringLiteral("[参数设置成功]"), QStringLiteral("[状态设置成功]"),
                                   QStringLiteral("[设备时钟设置成功]"), QStringLiteral("[复位设备成功]"),
                                   QStringLiteral("[工作模式切换成功]")};
    QStringList wrongListReads; // a read reported done while the device served another list
    bool wroteInStep = false;
    connect(&s->reporter(), &Reporter::logLine, this, [&](const QString &l) {
        log << l;
        if (log.size() > 200)
            log.removeFirst();
        traced += l.startsWith(QStringLiteral("下行：AA 55 ")) ? 1 : 0;
        successes += successTexts.contains(l) ? 1 : 0;
        wroteInStep = wroteInStep || l.startsWith(QStringLiteral("设置参数："));
        if (l == QStringLiteral("[参数读取完毕]") && device.channel() != s->state().activeChannel
            && !(device.channel() == device.mainChannel() && s->state().activeChannel == s->state().mainChannel))
            wrongListReads << QStringLiteral("device serves %1, the list shown is %2")
                                  .arg(device.channel())
                                  .arg(s->state().activeChannel);
    });
    QRandomGenerator rng{quint32(seed)};
    // Every question and message is answered at random, as a user might.
    QTimer answer;
    answer.setInterval(15);
    bool answeredInStep = false;
    connect(&answer, &QTimer::timeout, this, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible()) {
                const QList<QAbstractButton *> buttons = box->buttons();
                if (!buttons.isEmpty()) {
                    answeredInStep = true;
                    buttons.at(int(rng.bounded(buttons.size())))->click();
                }
            }
    });
    answer.start();
    // The longest time the event loop went without running a 5 ms timer,
    // and the most work the window's thread did in such a gap (the gap also
    // holds the time a busy machine gave to other processes).
    QElapsedTimer beat;
    beat.start();
    qint64 longestStallMs = 0;
    double longestWorkMs = 0;
    auto threadCpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    double lastCpuMs = threadCpuMs();
    QTimer heart;
    heart.setInterval(5);
    connect(&heart, &QTimer::timeout, this, [&] {
        longestStallMs = std::max(longestStallMs, beat.restart());
        const double now = threadCpuMs();
        longestWorkMs = std::max(longestWorkMs, now - lastCpuMs);
        lastCpuMs = now;
    });
    heart.start();

    auto *port = w->findChild<QComboBox *>("ComboBoxPort");
    port->setEditText(line);
    // Each button with the tab it is on: a user goes there to click it.
    const QList<std::pair<QString, int>> buttons{
        {"btRead", MainWindow::ParameterPage},      {"btWrite", MainWindow::ParameterPage},
        {"ButtonOpenPort", MainWindow::ParameterPage}, {"Button16", MainWindow::InterfacePage},
        {"Button17", MainWindow::InterfacePage},    {"ButtonReadState", MainWindow::ControlPage},
        {"ButtonSetState", MainWindow::ControlPage}, {"ButtonReadClock", MainWindow::ControlPage},
        {"ButtonSetClock", MainWindow::ControlPage}, {"ButtonVersion", MainWindow::ControlPage},
        {"ButtonSignal", MainWindow::ControlPage},  {"ButtonSendData", MainWindow::TransparentPage}};
    const QStringList actions{"N4", "N1", "N6", "N3"};
    QStringList done; // every step, for a replay
    int losses = 0;
    int tabChecks = 0;
    // The message of a violation, with the steps that replay it: built only
    // when one is found.
    auto report = [&](const QString &why) {
        return QStringLiteral("seed %1, step %2: %3\nsteps:\n%4\nlog tail:\n%5")
            .arg(seed)
            .arg(done.size())
            .arg(why, done.join('\n'), log.mid(std::max<qsizetype>(0, log.size() - 15)).join('\n'))
            .toLocal8Bit();
    };
#define MONKEY_CHECK(condition, why)                                                                         \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            QFAIL(report(why).constData());                                                                  \
    } while (false)

    for (int step = 0; step < steps; ++step) {
        const int kind = int(rng.bounded(100));
        QString what;
        QList<std::pair<const ParameterTable *, QString>> pendingBefore;
        for (const ParameterTable *list : {&s->lists().main, &s->lists().interface})
            for (const QString &number : s->lists().pendingIn(*list))
                pendingBefore.append({list, number});
        answeredInStep = wroteInStep = false;
        if (kind < 35) {
            // A closed line is opened again more often than it is left alone.
            const bool reopen = !s->channel().isSerialOpen() && rng.bounded(2);
            const auto [name, tab] = reopen ? std::pair{QStringLiteral("ButtonOpenPort"), int(MainWindow::ParameterPage)}
                                            : buttons.at(int(rng.bounded(buttons.size())));
            if (w->tabs()->isTabVisible(tab))
                w->tabs()->setCurrentIndex(tab);
            auto *b = w->findChild<QPushButton *>(name);
            what = QStringLiteral("click %1").arg(name);
            if (b && b->isVisible() && b->isEnabled())
                b->click();
            else
                what += QStringLiteral(" (not enabled)");
        } else if (kind < 50) {
            int tab = int(rng.bounded(w->tabs()->count()));
            what = QStringLiteral("tab %1").arg(tab);
            if (w->tabs()->isTabVisible(tab))
                w->tabs()->setCurrentIndex(tab);
        } else if (kind < 72) {
            const bool interface = rng.bounded(3) == 0 && w->tabs()->isTabVisible(MainWindow::InterfacePage);
            w->tabs()->setCurrentIndex(interface ? MainWindow::InterfacePage : MainWindow::ParameterPage);
            auto *list = w->findChild<QTableView *>(interface ? "ListView2" : "ListView1");
            if (list->isVisible() && list->model()->rowCount() > 0) {
                const int row = int(rng.bounded(list->model()->rowCount()));
                const QRect cell = list->visualRect(list->model()->index(row, 1));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
                what = QStringLiteral("click row %1 of %2").arg(row).arg(list->objectName());
                if (rng.bounded(4) == 0) {
                    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
                    what += QStringLiteral(", double-click");
                }
                auto *edit = w->findChild<QLineEdit *>("GEdit");
                auto *combo = w->findChild<QComboBox *>("GComboBox");
                if (edit->isVisible() && rng.bounded(2)) {
                    const QString typed = QString::number(rng.bounded(100000));
                    edit->setFocus();
                    edit->selectAll();
                    QTest::keyClicks(edit, typed);
                    what += QStringLiteral(", typed %1").arg(typed);
                } else if (combo->isVisible() && combo->count() > 0 && rng.bounded(2)) {
                    const int item = int(rng.bounded(combo->count()));
                    combo->setCurrentIndex(item);
                    emit combo->activated(item);
                    what += QStringLiteral(", chose %1").arg(item);
                }
            } else {
                what = QStringLiteral("no row to click");
            }
        } else if (kind < 80) {
            const QString name = actions.at(int(rng.bounded(actions.size())));
            auto *a = w->findChild<QAction *>(name);
            what = QStringLiteral("menu %1").arg(name);
            if (a && a->isEnabled())
                a->trigger();
        } else if (kind < 85) {
            QWidget *focus = QApplication::focusWidget();
            const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Escape, Qt::Key_A, Qt::Key_Return};
            const Qt::Key key = keys[rng.bounded(5)];
            what = QStringLiteral("key %1").arg(int(key));
            if (focus)
                QTest::keyClick(focus, key, key == Qt::Key_A ? Qt::ControlModifier : Qt::NoModifier);
        } else if (kind < 90) {
            const QString name = loadable.at(int(rng.bounded(loadable.size())));
            what = QStringLiteral("load %1").arg(name);
            if (!s->operations().isBusy())
                w->loadParameterFile(dir.filePath(name));
        } else if (kind < 91) {
            // A unit that leaves a record out of its replies, or stops doing so.
            if (device.faults.omittedRecords.isEmpty())
                device.faults.omittedRecords << 0x0033;
            else
                device.faults.omittedRecords.clear();
            what = QStringLiteral("the device leaves 0033 out: %1").arg(!device.faults.omittedRecords.isEmpty());
        } else if (kind < 92) {
            what = QStringLiteral("the line drops in the next reply");
            device.faults.hangUpAtReply = device.replyCount() + 1;
            ++losses;
        } else {
            what = QStringLiteral("wait");
            QTest::qWait(int(rng.bounded(300)));
        }
        // A dropped line comes back after a while.
        if (!QFileInfo::exists(line) && rng.bounded(3) == 0) {
            QVERIFY2(endpoint.open(line, &error), qPrintable(error));
            acks.stream.clear(); // the cut reply's bytes never complete
            what += QStringLiteral("; the line is plugged back");
        }
        done << QStringLiteral("%1: %2").arg(step).arg(what);
        QTest::qWait(int(rng.bounded(3)) * 10);

        // Frames: the log and the device agree (a drop may swallow one). A
        // frame just written may not have been read by the device yet: they
        // agree once the event loop has turned.
        const auto framesAgree = [&] { return deviceFrames <= traced && traced - deviceFrames <= losses; };
        for (int i = 0; i < 30 && s->state().tracesTraffic() && !framesAgree(); ++i)
            QTest::qWait(10);
        if (s->state().tracesTraffic())
            MONKEY_CHECK(framesAgree(),
                         QStringLiteral("%1 frames traced, %2 reached the device").arg(traced).arg(deviceFrames));
        MONKEY_CHECK(wrongListReads.isEmpty(), wrongListReads.join(QStringLiteral("; ")));
        // Files: only the one loaded as a parameter file may be written.
        MONKEY_CHECK(contents("router.json") == foreignText, QStringLiteral("router.json was written"));
        MONKEY_CHECK(contents("plain.txt").size() > 0, QStringLiteral("plain.txt was emptied"));
        MONKEY_CHECK(contents("wl260-io.txt") == interfaceText, QStringLiteral("the interface file was written"));
        MONKEY_CHECK(!QFileInfo::exists(dir.filePath("missing.txt")), QStringLiteral("missing.txt was made"));
        // Values shown as the device's belong to an open connection.
        if (!s->channel().isOpen() && !s->operations().isBusy())
            for (ParameterTable *list : {&s->lists().main, &s->lists().interface})
                for (int i = 0; i < list->size(); ++i) {
                    const auto origin = list->origin(i);
                    MONKEY_CHECK(origin == ParameterTable::Origin::File || origin == ParameterTable::Origin::Stale,
                                 QStringLiteral("row %1 shown as the device's with no connection").arg(list->row(i).number));
                }
        // A pending edit goes only by a question answered or a write.
        if (!answeredInStep && !wroteInStep)
            for (const auto &[list, number] : pendingBefore)
                MONKEY_CHECK(s->lists().isPending(*list, number),
                             QStringLiteral("the edit of %1 went without a question").arg(number));
        // No success without an acknowledgement.
        MONKEY_CHECK(successes <= acks.acks,
                     QStringLiteral("%1 successes, %2 acknowledgements").arg(successes).arg(acks.acks));
        // Each list draws blue its own pending rows, never the other's nor
        // a header.
        for (ParameterTable *list : {&s->lists().main, &s->lists().interface})
            for (int i = 0; i < list->size(); ++i) {
                const bool shown = list->data(list->index(i, 1), ParameterTable::IsPendingRole).toBool();
                const bool pending = !list->row(i).isHeader() && s->lists().isPending(*list, list->row(i).number);
                MONKEY_CHECK(shown == pending, QStringLiteral("row %1 shown %2, pending %3")
                                                   .arg(list->row(i).number)
                                                   .arg(shown)
                                                   .arg(pending));
            }
        // The tab and the list the device serves agree once it is idle.
        if (!s->operations().isBusy() && s->channel().isSerialOpen() && s->state().interfaceListShown) {
            QTest::qWait(5); // a tab change waiting for the device is served now
            const int tab = w->tabs()->currentIndex();
            const int active = s->state().activeChannel;
            ++tabChecks;
            if (!s->operations().isBusy() && tab == MainWindow::InterfacePage)
                MONKEY_CHECK(active == 0, QStringLiteral("interface tab, channel %1").arg(active));
            if (!s->operations().isBusy() && tab == MainWindow::ParameterPage)
                MONKEY_CHECK(active == s->state().mainChannel, QStringLiteral("main tab, channel %1").arg(active));
        }
    }
#undef MONKEY_CHECK
    answer.stop();
    heart.stop();
    if (qEnvironmentVariableIsSet("MONKEY_VERBOSE"))
        qInfo().noquote() << done.join('\n') << "\n" << log.join('\n');
    qInfo("seed %d: %d steps, %d frames to the device, %d acknowledgements, %d line drops, %d tab checks, "
          "longest event-loop stall %lld ms (%.1f ms of work)",
          seed, steps, deviceFrames, acks.acks, losses, tabChecks, longestStallMs, longestWorkMs);
    w.reset();
    QDir::setCurrent(oldDir);
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
