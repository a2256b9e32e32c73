#include "Application.h"
#include "Program.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // --help and --version answer without a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            QTextStream(stdout)
                << "Usage: dtuconf [--demo] [--log FILE]\n\n"
                   "DTU Configurator (参数配置程序): configures and tests a cellular data terminal unit\n"
                   "over a serial port or its TCP maintenance port.\n\n"
                   "  --demo             start on a built-in simulated device with the sample device files,\n"
                   "                     in a working folder of its own (your files are not touched)\n"
                   "  --demo-folder DIR  the demonstration's working folder\n"
                   "  --log FILE         also append every line of the log to FILE (UTF-8, as it appears)\n"
                   "  --version          print the version\n"
                   "  --help             print this help\n\n"
                   "Without --demo the program reads script.js and lastfile.log from the working folder.\n";
            return 0;
        }
        if (arg == "--version") {
            QTextStream(stdout) << "dtuconf " << DTU_VERSION << "\n";
            return 0;
        }
    }

    QApplication app(argc, argv);
    initApplication();
    Program program;
    const int status = program.start(app.arguments().mid(1));
    return status >= 0 ? status : app.exec();
}
