/*
 * Drives the main window as a user would and saves a picture of each tab into a folder, then
 * pictures a station window working on three simulated units, then quits. start() creates the
 * folder and schedules capture() 400 ms later. capture() runs each step in order on the one
 * session and waits for replies by spinning nested event loops. It uses fixed pauses or a
 * readFinished signal, so timers and device replies keep flowing while it waits.
 */
#include "GuideCapture.h"

#include "CompareWindow.h"
#include "params/ParameterEdits.h"

#include "CommandWindow.h"
#include "MainWindow.h"
#include "ParameterTab.h"
#include "PollingWindow.h"
#include "PortController.h"
#include "RtuController.h"
#include "RtuTab.h"
#include "RtuTrend.h"
#include "StationWindow.h"
#include "TransparentTab.h"
#include "rtu/ModbusIo.h"
#include "session/Session.h"
#include "sim/DemoDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

// Runs a nested event loop for ms milliseconds so that timers, replies and repaints go on during
// the wait; the timer belongs to the loop, so it cannot fire into a loop that is already gone.
void pause(int ms)
{
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

// Handles pending events first so that the last step's layout and repaint show up in the picture;
// the result of save() is not checked.
void grab(QWidget *widget, const QString &dir, const QString &name)
{
    QCoreApplication::processEvents();
    widget->grab().save(QDir(dir).filePath(name));
}

// The station window at work on three simulated units of the sample
// device, one of which refuses every write.
void captureStation(const QString &dir)
{
    // Holds the port links and both databases. Locals are destroyed in reverse order, so the
    // station window goes before the units and this folder.
    QTemporaryDir line;
    std::vector<std::unique_ptr<DemoDevice>> units;
    for (int i = 0; i < 3; ++i) {
        auto unit = std::make_unique<DemoDevice>();
        QString error;
        // If any unit fails to start, no station picture is taken, and the units started so far
        // are destroyed on return.
        if (!unit->start(QDir::currentPath(), &error))
            return;
        // Each unit gets its own IMEI by appending 1, 2 or 3 to a fixed prefix.
        unit->device().imei = QByteArray("86501204567890") + QByteArray::number(i + 1);
        unit->device().faults.refuseWrites = i == 2;
        // Links named ttyUSB0 to ttyUSB2 point at the units and match the ttyUSB* pattern given as
        // the station's ports.
        QFile::link(unit->devicePath(), line.filePath(QStringLiteral("ttyUSB%1").arg(i)));
        units.push_back(std::move(unit));
    }
    StationSettings settings;
    settings.plan.configPath = QDir::current().filePath(DemoDevice::sampleConfig());
    settings.plan.scriptPath = QDir::current().filePath(QStringLiteral("script.js"));
    settings.plan.sets = QStringList{QStringLiteral("0034=120")};
    settings.ports = QStringList{line.filePath(QStringLiteral("ttyUSB*"))};
    settings.watch = true;
    settings.store.store = line.filePath(QStringLiteral("records.sqlite"));
    settings.store.journal = line.filePath(QStringLiteral("journal.sqlite"));
    settings.store.station = QStringLiteral("line-1");
    StationWindow station(settings);
    station.resize(1100, 420);
    station.show();
    if (!station.startShift())
        return;
    // Waits at most 100 × 100 ms, about ten seconds, for all three units to pass or fail; the
    // picture is taken either way.
    for (int i = 0; i < 100 && station.passedCount() + station.failedCount() < 3; ++i)
        pause(100);
    grab(&station, dir, QStringLiteral("9-station.png"));
    station.stopShift();
}

void capture(MainWindow &w, const QString &dir)
{
    Session &s = *w.session();
    QTabWidget *tabs = w.tabs();
    // Opens the port only if it is closed, because the call toggles it.
    if (!s.channel().isSerialOpen())
        w.ports()->toggleSerialPort();
    s.parameters().readButton();
    w.parameterTab()->list()->selectRow(s.lists().main.findRow(QStringLiteral("0034")));
    grab(&w, dir, QStringLiteral("1-parameters.png"));

    // Two edits compared with the device, then the device's values back.
    parameteredits::edit(s.parameters(), s.lists().main, QStringLiteral("0034"), QStringLiteral("300"), true);
    parameteredits::edit(s.parameters(), s.lists().main, QStringLiteral("0036"), QStringLiteral("UDP"), true);
    w.parameterTab()->compareButton()->click();
    // The compare window is looked up by object name; if none is found, both its picture and
    // taking the device's values are skipped.
    if (auto *compare = w.findChild<CompareWindow *>(QStringLiteral("CompareWindow"))) {
        grab(compare, dir, QStringLiteral("10-compare.png"));
        compare->takeDeviceValuesButton()->click();
        compare->hide();
    }

    tabs->setCurrentIndex(MainWindow::TransparentPage);
    w.transparentTab()->hexBox()->setChecked(true);
    // Sent as hex because the hex box was just checked; the 600 ms pause below gives the reply
    // time to arrive before the picture.
    w.transparentTab()->input()->setPlainText(QStringLiteral("01 03 00 00 00 18 45 C0"));
    w.transparentTab()->sendButton()->click();
    pause(600);
    grab(&w, dir, QStringLiteral("2-transparent.png"));

    tabs->setCurrentIndex(MainWindow::ControlPage);
    ControlConsole &console = s.console();
    console.readState();
    console.readSignal();
    console.readVersion();
    console.readImei();
    console.readClock();
    grab(&w, dir, QStringLiteral("3-control.png"));

    // The interface tab is pictured only when it is shown.
    if (tabs->isTabVisible(MainWindow::InterfacePage)) {
        tabs->setCurrentIndex(MainWindow::InterfacePage);
        s.parameters().readInterfaceButton();
        grab(&w, dir, QStringLiteral("4-interface.png"));
    }

    tabs->setCurrentIndex(MainWindow::RtuPage);
    ModbusIo *modbus = w.rtu()->modbus();
    QEventLoop reading;
    // The loop quits on readFinished, and it is entered only when startRead() reports a started
    // read, so a refused read does not hang the capture.
    QObject::connect(modbus, &ModbusIo::readFinished, &reading, &QEventLoop::quit);
    if (modbus->startRead())
        reading.exec();
    grab(&w, dir, QStringLiteral("5-rtu.png"));
    // Readings for the trend (the device's values drift).
    for (int i = 0; i < 40; ++i) {
        pause(250);
        if (modbus->startRead())
            reading.exec();
    }
    RtuTab *rtu = w.rtuTab();
    // Shows the trend page in the RTU tab's first nested tab widget, and goes back to page 0 after
    // the picture.
    rtu->findChild<QTabWidget *>()->setCurrentWidget(rtu->trend());
    rtu->trend()->spanBox()->setCurrentIndex(0);
    grab(&w, dir, QStringLiteral("8-trend.png"));
    rtu->findChild<QTabWidget *>()->setCurrentIndex(0);

    w.commandWindow()->show();
    QTableWidget *commands = w.commandWindow()->commandList();
    // Runs row 1, so at least two rows are needed; columns 0 to 2 give the command's name, click
    // script and reply script.
    if (commands->rowCount() > 1)
        s.commands().run(commands->item(1, 0)->text(), commands->item(1, 1)->text(), commands->item(1, 2)->text());
    grab(w.commandWindow(), dir, QStringLiteral("6-commands.png"));
    w.pollingWindow()->show();
    grab(w.pollingWindow(), dir, QStringLiteral("7-polling.png"));
    captureStation(dir);
    // Quits once the last picture is taken.
    QCoreApplication::quit();
}

} // namespace

namespace GuideCapture {

void start(MainWindow &window, const QString &dir)
{
    // Creates the folder and any missing parents before the delayed capture writes into it.
    QDir().mkpath(dir);
    // Give the last-file loader its 100 ms, then drive every tab as a user
    // would and picture it.
    QTimer::singleShot(400, &window, [&window, dir] { capture(window, dir); });
}

} // namespace GuideCapture
