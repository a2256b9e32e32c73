// The window under load: the longest gap between 5 ms timer ticks while it
// reads, batch-writes, reads the RTU block automatically, sends 10 000
// repetitions and takes a stream at 921 600 baud (the device a separate
// dtusim process on a pseudo-terminal, paced at 57600 baud, the stream's
// unpaced at its rate); the processor time the window takes while the port
// is open on a device that sends nothing and under the stream; its memory
// after an hour's stream;
// and how long loading and saving a 2000-row parameter file take. A shared
// machine stalls a process now and then on its own: each stall is the
// median of three runs.
//   bench_window DTUSIM EXAMPLES      (BENCH_ONLY=idlecpu|idle|read|batch|rtu|
//                                      send|stream|memory runs one of them)
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/RtuTab.h"
#include "link/GbkText.h"
#include "params/ParameterTable.h"
#include "session/Session.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

QTextStream out(stdout);

// The longest gap between the ticks of a 5 ms timer while `work` runs (it
// may return at once and go on in the event loop until `done` holds).
double cpuMs(clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The processor time of the whole process (every thread) while its event
// loop runs for `ms`, as a percentage of one core.
double idleCpuPercent(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double before = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    wall.start();
    loop.exec();
    return 100.0 * (cpuMs(CLOCK_PROCESS_CPUTIME_ID) - before) / double(wall.elapsed());
}

// The resident memory of the process.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct Stall
{
    double wallMs = 0; // the longest gap between ticks
    double busyMs = 0; // the most the thread worked within one gap
};

// The gaps between ticks of a 5 ms timer while `work` runs: the longest, and
// the most work done within one gap. On a shared virtual machine a thread
// that asked to wake in 5 ms is sometimes woken 40 ms later without having
// done anything; the work figure is what the program itself holds up.
Stall longestGap(const std::function<void()> &work, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    double lastCpu = cpuMs(), longestBusy = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = cpuMs();
        longest = std::max(longest, now - last);
        longestBusy = std::max(longestBusy, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    });
    clock.start();
    probe.start();
    QTimer::singleShot(20, work);
    // The event loop runs as it does in the program (no spinning here).
    QEventLoop loop;
    QElapsedTimer limit;
    limit.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (limit.elapsed() >= 40 && (done() || limit.elapsed() > 120000))
            loop.quit();
    });
    check.start(10);
    loop.exec();
    // A gap still open counts too.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    longestBusy = std::max(longestBusy, cpuMs() - lastCpu);
    return {longest / 1e6, longestBusy};
}

QString writeManyRows(const QString &dir, int rows)
{
    QString params;
    for (int i = 0; i < rows; ++i) {
        if (i)
            params += QStringLiteral(",\n");
        params += QStringLiteral("        {\"CMDID\": \"%1\", \"PNAME\": \"参数%2\", \"PVALUE\": \"HEX:%3\", \"ONLIST\": "
                                 "\"Length=5;Mask='0123456789';\", \"ONGET\": \"GetU16()\", \"ONSET\": \"SetU16()\", "
                                 "\"PNOTE\": \"说明\"}")
                      .arg(0x1000 + i, 4, 16, QLatin1Char('0'))
                      .arg(i)
                      .arg(i % 65536, 4, 16, QLatin1Char('0'))
                      .toUpper();
    }
    const QString path = QDir(dir).filePath("many.txt");
    gbk::writeTextFile(path, QStringLiteral("{\n    \"Title\": \"2000\",\n    \"Params\": [\n%1\n    ]\n}\n").arg(params),
                       nullptr);
    return path;
}

double medianMs(const std::function<void()> &work, int runs = 7)
{
    QVector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[runs / 2];
}

} // namespace

// With BENCH_TRACE set, every event delivery longer than 10 ms is printed
// (receiver class and name, event type): where a stall comes from.
class TracedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_trace)
            return QApplication::notify(receiver, event);
        const QByteArray type = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const int kind = int(event->type());
        QElapsedTimer took;
        took.start();
        const bool done = QApplication::notify(receiver, event);
        if (took.elapsed() > 10)
            QTextStream(stderr) << "slow event: " << took.elapsed() << " ms " << type << ' ' << name << " type " << kind
                                << Qt::endl;
        return done;
    }

private:
    const bool m_trace = qEnvironmentVariableIsSet("BENCH_TRACE");
};

int main(int argc, char *argv[])
{
    TracedApplication app(argc, argv);
    initApplication();
    if (argc < 3) {
        out << "usage: bench_window DTUSIM EXAMPLES" << Qt::endl;
        return 2;
    }
    const QString sim = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString examples = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    QTemporaryDir dir;
    for (const char *name : {"script.js", "wl260.txt", "wl260-io.txt"})
        QFile::copy(examples + '/' + name, dir.filePath(name));
    QDir::setCurrent(dir.path());

    // Files: a 2000-row parameter file.
    {
        const QString many = writeManyRows(dir.path(), 2000);
        Session session;
        QString error;
        session.loadScriptFile("script.js", &error);
        const double load = medianMs([&] { session.files().load(many); });
        const double save = medianMs([&] { session.files().save(dir.filePath("saved.txt"), &error); });
        out << QStringLiteral("| load a 2000-row parameter file | %1 ms | <= 100 ms |").arg(load, 0, 'f', 1) << Qt::endl;
        out << QStringLiteral("| save a 2000-row parameter file | %1 ms | <= 100 ms |").arg(save, 0, 'f', 1) << Qt::endl;
    }

    // The window on a device that answers at line speed.
    QProcess device;
    device.start(sim, {"--pty", "--baud-time", "57600", "--chatter", "0", "--script", "script.js", "--config",
                       "wl260.txt"});
    if (!device.waitForReadyRead(5000)) {
        out << "dtusim did not start" << Qt::endl;
        return 1;
    }
    const QString port = QString::fromUtf8(device.readLine()).trimmed();
    MainWindow w;
    w.show();
    Session *s = w.session();
    if (!w.loadParameterFile(QStringLiteral("wl260.txt"))) {
        out << "the sample device did not load" << Qt::endl;
        return 1;
    }
    // The first paint loads fonts and fills caches: not a stall of the work.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    w.findChild<QComboBox *>("ComboBoxPort")->setEditText(port);
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    s->state().accessLevel = AccessLevel(2); // all rows, 0091 too
    auto idle = [s] { return !s->operations().isBusy(); };
    const QString only = qEnvironmentVariable("BENCH_ONLY");
    // Three runs of a scenario, their middle figures.
    auto row = [&only](const char *name, const char *what, const std::function<Stall()> &run) {
        if (!only.isEmpty() && only != QLatin1String(name))
            return;
        QVector<Stall> runs{run(), run(), run()};
        auto middle = [&runs](double Stall::*figure) {
            QVector<double> v;
            for (const Stall &r : runs)
                v << r.*figure;
            std::sort(v.begin(), v.end());
            return v[1];
        };
        out << QStringLiteral("| longest stall: %1 | %2 ms of work (%3 ms between ticks) | <= 16 ms |")
                   .arg(QLatin1String(what))
                   .arg(middle(&Stall::busyMs), 0, 'f', 1)
                   .arg(middle(&Stall::wallMs), 0, 'f', 1)
            << Qt::endl;
    };
    // Nothing to do but wait for the device: the window should sleep (a
    // laptop's battery). Measured before any other probe runs a timer.
    if (only.isEmpty() || only == QLatin1String("idlecpu")) {
        while (!idle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        idleCpuPercent(1000); // what opening the port left to do
        QVector<double> runs{idleCpuPercent(10000), idleCpuPercent(10000), idleCpuPercent(10000)};
        std::sort(runs.begin(), runs.end());
        out << QStringLiteral("| idle window, port open on a silent device (10 s, middle of three) | %1 % of a core "
                              "| <= 0.5 % |")
                   .arg(runs[1], 0, 'f', 2)
            << Qt::endl;
    }
    // The same probe on the idle window: what the machine itself adds to the
    // gaps between ticks (a thread woken late by the virtual machine).
    row("idle", "idle window, 10 s (the machine's own delays)", [&] {
        QElapsedTimer idleFor;
        return longestGap([&] { idleFor.start(); }, [&] { return idleFor.isValid() && idleFor.elapsed() > 10000; });
    });
    row("read", "read", [&] { return longestGap([&] { w.findChild<QPushButton *>("btRead")->click(); }, idle); });
    row("batch", "batch write", [&] { return longestGap([&] { w.findChild<QAction *>("N4")->trigger(); }, idle); });
    auto *rtu = w.findChild<RtuTab *>("TabSheet6");
    row("rtu", "RTU auto read, 10 s", [&] {
        QElapsedTimer autoRead;
        const Stall gap = longestGap(
            [&] {
                autoRead.start();
                rtu->autoReadBox()->setChecked(true);
            },
            [&] { return autoRead.isValid() && autoRead.elapsed() > 10000; });
        rtu->autoReadBox()->setChecked(false);
        while (!idle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return gap;
    });
    w.findChild<QPlainTextEdit *>("MemoTransparentInput")->setPlainText("hello");
    w.findChild<QComboBox *>("ComboBoxRepeat")->setCurrentText("10000");
    row("send", "10000-repeat send", [&] {
        return longestGap([&] { w.findChild<QPushButton *>("ButtonSendData")->click(); }, idle);
    });

    // An endless stream: a second device that sends without a pause, to a
    // device folder without an interface list (no channel selection).
    w.findChild<QPushButton *>("ButtonOpenPort")->click(); // closes
    gbk::writeTextFile(dir.filePath("plain.txt"), QStringLiteral("{\"Params\": []}"), nullptr);
    w.loadParameterFile(dir.filePath("plain.txt"));
    // A line at 921 600 baud (92 160 bytes a second) that never pauses, on
    // the transparent test's tab: every batch a log line and a dialogue line.
    QProcess stream;
    stream.start(sim, {"--pty", "--stream", "92160", "--script", "script.js"});
    stream.waitForReadyRead(5000);
    w.findChild<QComboBox *>("ComboBoxPort")->setEditText(QString::fromUtf8(stream.readLine()).trimmed());
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    w.tabs()->setCurrentIndex(MainWindow::TransparentPage);
    row("stream", "921 600 baud stream, 5 s", [&] {
        QElapsedTimer streaming;
        return longestGap([&] { streaming.start(); },
                            [&] { return streaming.isValid() && streaming.elapsed() > 5000; });
    });
    if (only.isEmpty() || only == QLatin1String("stream")) {
        QVector<double> runs{idleCpuPercent(5000), idleCpuPercent(5000), idleCpuPercent(5000)};
        std::sort(runs.begin(), runs.end());
        out << QStringLiteral("| window under a 921 600 baud stream (5 s, middle of three) | %1 % of a core | <= 15 % |")
                   .arg(runs[1], 0, 'f', 1)
            << Qt::endl;
    }
    stream.kill();
    stream.waitForFinished();
    w.findChild<QPushButton *>("ButtonOpenPort")->click(); // closes

    // An hour of that stream, simulated: its batches handed to the window
    // as the receive pump hands them (1 KiB each, an event-loop pass every
    // eight), the memory after one minute's and after sixty minutes' worth.
    if (only.isEmpty() || only == QLatin1String("memory")) {
        s->state().receiveRoute = ReceiveRoute::Dialogue;
        QByteArray batch;
        for (int i = 0; batch.size() < 1024; ++i)
            batch += QByteArray("line ") + QByteArray::number(i) + " \x01\x02 data\r\n";
        batch.truncate(1024);
        const qint64 batchesPerMinute = 92160 * 60 / 1024;
        auto feed = [&](qint64 batches) {
            for (qint64 i = 0; i < batches; ++i) {
                emit s->pump().batchReceived(batch);
                if (i % 8 == 7)
                    QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
        };
        const qint64 before = residentKb();
        feed(batchesPerMinute);
        const qint64 oneMinute = residentKb();
        feed(59 * batchesPerMinute);
        const qint64 oneHour = residentKb();
        out << QStringLiteral("| memory under a 921 600 baud stream (simulated): before, after 1 min, after 60 min "
                              "| %1 / %2 / %3 MB | bounded |")
                   .arg(before / 1024.0, 0, 'f', 1)
                   .arg(oneMinute / 1024.0, 0, 'f', 1)
                   .arg(oneHour / 1024.0, 0, 'f', 1)
            << Qt::endl;
    }
    device.kill();
    stream.waitForFinished();
    device.waitForFinished();
    return 0;
}
