// Start to a shown window: the desktop program's own start-up (Program)
// in a device folder with script.js and a 100-row parameter file named in
// lastfile.log, until the window is shown with the rows loaded (the loader
// runs 100 ms after start, as the program does); then the resident memory.
//   bench_startup EXAMPLES
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "link/GbkText.h"
#include "session/Session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <time.h>
#include <unistd.h>

namespace {

// Milliseconds since this process began, from the system's own record
// (clock-tick resolution, 10 ms here).
double sinceProcessStartMs()
{
    // Field 22 of this file is the process start in clock ticks since boot, so it is compared with
    // CLOCK_BOOTTIME, which also counts from boot.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    if (fields.size() < 22)
        return -1;
    const double startTicks = fields[21].toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // For example, a start at 12345 ticks at 100 ticks a second is 123.45 s; with the clock at
    // 123.60 s this returns 150 ms.
    return (now.tv_sec + now.tv_nsec / 1e9 - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

// The VmRSS line is in kB; dividing by 1024 gives MB, so 51200 kB reads as 50.0.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Started before QApplication, so appReady includes its construction and initApplication().
    QElapsedTimer fromMain;
    fromMain.start();
    QApplication app(argc, argv);
    initApplication();
    const double appReady = fromMain.nsecsElapsed() / 1e6;
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: bench_startup EXAMPLES" << Qt::endl;
        return 2;
    }
    QTemporaryDir dir;
    // Only script.js comes from EXAMPLES; the parameter file is written fresh below.
    QFile::copy(QString::fromLocal8Bit(argv[1]) + "/script.js", dir.filePath("script.js"));
    QString params;
    // Command ids run 0100 to 0163 in hex; every row but the first begins with a comma, so the
    // rows form a valid array.
    for (int i = 0; i < 100; ++i)
        params += QStringLiteral("%1{\"CMDID\": \"%2\", \"PNAME\": \"参数%3\", \"PVALUE\": \"HEX:00F0\", \"ONLIST\": "
                                 "\"Length=5;\", \"ONGET\": \"GetU16()\", \"ONSET\": \"SetU16()\", \"PNOTE\": \"\"}\n")
                      .arg(i ? "," : "")
                      .arg(0x0100 + i, 4, 16, QLatin1Char('0'))
                      .arg(i);
    gbk::writeTextFile(dir.filePath("device.txt"), QStringLiteral("{\"Title\": \"100\", \"Params\": [\n%1]}\n").arg(params),
                       nullptr);
    // lastfile.log names device.txt by its full path, and the folder becomes the current one so
    // the program's start-up finds it there.
    gbk::writeTextFile(dir.filePath("lastfile.log"), dir.filePath("device.txt"), nullptr);
    QDir::setCurrent(dir.path());

    Program program;
    const double beforeStart = fromMain.nsecsElapsed() / 1e6;
    program.start({});
    const double started = fromMain.nsecsElapsed() / 1e6;
    MainWindow *w = program.window();
    // Waits for both the shown window and all 100 loaded rows. Each pass sleeps up to 5 ms waiting
    // for events rather than spinning.
    while (!(w->isVisible() && w->session()->lists().main.size() == 100))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double inProcess = fromMain.nsecsElapsed() / 1e6;
    // Unlike inProcess, this also counts the process's loading before main.
    const double sinceStart = sinceProcessStartMs();
    out << QStringLiteral("| start to a shown window with a 100-row file | %1 ms (%2 ms in main) | <= 150 ms |")
               .arg(sinceStart, 0, 'f', 0)
               .arg(inProcess, 0, 'f', 1)
        << Qt::endl;
    // The split between application set-up and Program::start is printed only when BENCH_DETAIL is
    // set.
    if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
        out << "application " << appReady << " ms, program start " << beforeStart << " .. " << started << " ms" << Qt::endl;
    // Memory is read once the window is shown with its rows loaded.
    out << QStringLiteral("| resident memory then | %1 MB | <= 60 MB |").arg(residentMb(), 0, 'f', 1) << Qt::endl;
    return 0;
}
