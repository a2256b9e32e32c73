/*
 * Starts the configurator's window program. Raw argv is scanned first, so --help and --version
 * print and return 0 without a QApplication or a display; whichever of the two comes first wins.
 * With no display, missingDisplay's text goes to standard error and the exit status is 1.
 * Otherwise the application is built, initApplication runs, and Program::start gets the arguments;
 * the event loop runs only when start returns a negative status. Program sits in its own block, so
 * it is destroyed before RecordDelivery::endProcess turns the status into the process's exit code.
 */
#include "Application.h"
#include "Program.h"
#include "provision/RecordDelivery.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // --help and --version answer without a display.
    for (int i = 1; i < argc; ++i) {
        // Compared as bytes because no QApplication exists yet to decode the arguments, and the
        // options looked for are plain ASCII.
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            QTextStream(stdout)
                << "Usage: dtuconf [--demo | --last-folder | DIR] [--lang zh|en] [--log FILE]\n"
                   "       dtuconf --station FILE [--lang zh|en]\n\n"
                   "DTU Configurator (参数配置程序): configures and tests a cellular data terminal unit\n"
                   "over a serial port or its TCP maintenance port.\n\n"
                   "  --demo             start on a built-in simulated device with the sample device files,\n"
                   "                     in a working folder of its own (your files are not touched)\n"
                   "  --demo-folder DIR  the demonstration's working folder\n"
                   "  DIR                work in the device folder DIR (it must hold script.js)\n"
                   "  --last-folder      work in the device folder used last; the demonstration when none is known\n"
                   "  --lang zh|en       the window's language (default: English on an English system, else Chinese)\n"
                   "  --log FILE         also append every line of the log to FILE (UTF-8, time-stamped, as it appears)\n"
                   "  --station FILE     run the provisioning station that the station file FILE describes\n"
                   "  --version          print the version\n"
                   "  --help             print this help\n\n"
                   "Without --demo or DIR the program reads script.js and lastfile.log from the working folder.\n"
                   "Every session is also logged, one file a day, in ~/.local/share/dtuconf/logs (menu 工具).\n";
            return 0;
        }
        if (arg == "--version") {
            QTextStream(stdout) << "dtuconf " << DTU_VERSION << "\n";
            return 0;
        }
    }

    // Without a display Qt would end with a message about reinstalling:
    // say what is missing and what to do instead.
    if (const QString why = missingDisplay(); !why.isEmpty()) {
        QTextStream(stderr) << why;
        return 1;
    }

    QApplication app(argc, argv);
    initApplication();
    int status;
    {
        Program program;
        // mid(1) drops the program's own name; a status of zero or more ends the process without
        // running the event loop.
        status = program.start(app.arguments().mid(1));
        if (status < 0)
            status = app.exec();
    }
    return RecordDelivery::endProcess(status);
}
