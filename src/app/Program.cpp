#include "Program.h"

#include "Application.h"
#include "MainWindow.h"
#include "sim/DemoDevice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextStream>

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

int fail(const QString &message)
{
    QTextStream(stderr) << "dtuconf: " << message << Qt::endl;
    return 2;
}

} // namespace

Program::Program() = default;
Program::~Program() = default;

int Program::start(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({"demo", "Start on the built-in simulated device."});
    parser.addOption({"screenshots", "Write a picture of every tab into DIR, then quit.", "DIR"});
    parser.addOption({"demo-folder", "Working folder of the demonstration (default: per user).", "DIR"});
    parser.addOption({"log", "Append every line of the log to FILE.", "FILE"});
    if (!parser.parse(QStringList{QStringLiteral("dtuconf")} + arguments))
        return fail(parser.errorText() + QStringLiteral(" (see --help)"));

    QString error;
    if (parser.isSet("log") && !m_log.open(parser.value("log"), &error))
        return fail(error);

    const bool screenshots = parser.isSet("screenshots");
    QString demoError;
    if (parser.isSet("demo") || screenshots) {
        const QString folder = parser.isSet("demo-folder")
                                   ? parser.value("demo-folder")
                                   : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                         + QStringLiteral("/demo");
        m_demo = std::make_unique<DemoDevice>();
        if (DemoDevice::prepareFolder(examplesDir(), folder, &demoError) && m_demo->start(folder, &demoError))
            QDir::setCurrent(folder);
        else
            m_demo.reset();
    }
    // The pictures are taken of the simulated device, never of whatever
    // real port comes first.
    if (screenshots && !m_demo)
        return fail(QStringLiteral("no pictures without the simulated device: ") + demoError);

    m_window = std::make_unique<MainWindow>();
    if (m_log.isOpen())
        m_window->keepLog(&m_log);
    if (m_demo)
        m_window->addSimulatedPort(m_demo->devicePath());
    m_window->show();
    if (!demoError.isEmpty())
        QMessageBox::warning(m_window.get(), programTitle(), QStringLiteral("无法启动模拟设备：") + demoError);
    if (screenshots)
        m_window->captureTabs(parser.value("screenshots"));
    return -1;
}
