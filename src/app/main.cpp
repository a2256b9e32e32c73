#include "Application.h"
#include "MainWindow.h"
#include "sim/DemoDevice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextStream>

#include <memory>

namespace {

// Where the sample device's files are: installed beside the program, or
// in the source tree of a build.
QString examplesDir()
{
    const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/dtuconf/examples"));
    if (QDir(installed).exists())
        return QDir::cleanPath(installed);
    return QStringLiteral(DTU_SOURCE_EXAMPLES);
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version answer without a display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h") {
            QTextStream(stdout)
                << "Usage: dtuconf [--demo]\n\n"
                   "DTU Configurator (参数配置程序): configures and tests a cellular data terminal unit\n"
                   "over a serial port or its TCP maintenance port.\n\n"
                   "  --demo      start on a built-in simulated device with the sample device files,\n"
                   "              in a working folder of its own (your files are not touched)\n"
                   "  --version   print the version\n"
                   "  --help      print this help\n\n"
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
    QCommandLineParser parser;
    parser.addOption({"demo", "Start on the built-in simulated device."});
    parser.addOption({"screenshots", "Write a picture of every tab into DIR, then quit.", "DIR"});
    parser.addOption({"demo-folder", "Working folder of the demonstration (default: per user).", "DIR"});
    if (!parser.parse(app.arguments())) {
        QTextStream(stderr) << "dtuconf: " << parser.errorText() << " (see --help)\n";
        return 2;
    }

    std::unique_ptr<DemoDevice> demo;
    QString demoError;
    if (parser.isSet("demo") || parser.isSet("screenshots")) {
        const QString folder = parser.isSet("demo-folder")
                                   ? parser.value("demo-folder")
                                   : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                         + QStringLiteral("/demo");
        demo = std::make_unique<DemoDevice>();
        if (DemoDevice::prepareFolder(examplesDir(), folder, &demoError) && demo->start(folder, &demoError))
            QDir::setCurrent(folder);
        else
            demo.reset();
    }

    MainWindow window;
    if (demo)
        window.addSimulatedPort(demo->devicePath());
    window.show();
    if (!demoError.isEmpty())
        QMessageBox::warning(&window, QApplication::applicationDisplayName(),
                             QStringLiteral("无法启动模拟设备：") + demoError);
    if (parser.isSet("screenshots"))
        window.captureTabs(parser.value("screenshots"));
    return app.exec();
}
