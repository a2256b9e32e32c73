#include "MainWindow.h"

#include "AppIcons.h"
#include "Application.h"
#include "CommandWindow.h"
#include "ControlTab.h"
#include "DeviceControls.h"
#include "DeviceTexts.h"
#include "GuideCapture.h"
#include "InterfaceTab.h"
#include "ParameterCompareActions.h"
#include "TrafficView.h"
#include "PanelStatusBar.h"
#include "ParameterFileActions.h"
#include "ParameterWriteActions.h"
#include "ParameterListView.h"
#include "ParameterTab.h"
#include "PollingWindow.h"
#include "PortController.h"
#include "RowEditorController.h"
#include "RtuController.h"
#include "RtuTab.h"
#include "ToolsMenu.h"
#include "TransparentController.h"
#include "TransparentTab.h"
#include "session/Session.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    // The program's own title until a file names its device.
    setWindowTitle(programTitle());
    // The last parameter file is loaded 100 ms after start, counted from
    // here, so building the window does not add to the wait.
    QElapsedTimer building;
    building.start();

    // Start-up order matters: the script first, so that everything after it
    // can already ask it; then the ports.
    m_session = new Session(this);
    QString error;
    if (!m_session->loadScriptFile(QStringLiteral("script.js"), &error))
        m_scriptLoadError = error;

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_parameterTab = new ParameterTab(m_tabs);
    m_parameterTab->setObjectName(QStringLiteral("TabSheet1"));
    m_transparentTab = new TransparentTab(m_tabs);
    m_transparentTab->setObjectName(QStringLiteral("TabSheet2"));
    m_controlTab = new ControlTab(m_tabs);
    m_controlTab->setObjectName(QStringLiteral("TabSheet3"));
    m_interfaceTab = new InterfaceTab(m_tabs);
    m_interfaceTab->setObjectName(QStringLiteral("TabSheet5"));
    m_rtuTab = new RtuTab(m_tabs);
    m_rtuTab->setObjectName(QStringLiteral("TabSheet6"));
    m_tabs->addTab(m_parameterTab, tr("   通信参数设置   "));
    m_tabs->addTab(m_transparentTab, tr("  透明传输测试  "));
    m_tabs->addTab(m_controlTab, tr("控制模式测试"));
    m_tabs->addTab(m_interfaceTab, appicons::imageListIcon(4), tr("   接口参数设置   "));
    m_tabs->addTab(m_rtuTab, tr("RTU数据可视化"));
    // The interface list exists only for devices whose configuration names
    // an extension parameter file.
    m_tabs->setTabVisible(InterfacePage, false);

    auto *logPanel = new QWidget(this);
    m_log = new TrafficView({TrafficKind::SentFrame, TrafficKind::ReceivedFrame, TrafficKind::Result,
                             TrafficKind::RtuReading, TrafficKind::DataSent, TrafficKind::DataReceived, TrafficKind::Note},
                            TrafficLog::Budget{}, logPanel);
    m_log->setObjectName(QStringLiteral("Memo1"));
    m_log->lines()->installEventFilter(this);
    connect(m_log, &TrafficView::message, this, &MainWindow::showMessage);
    m_accessCodeEdit = new QLineEdit(logPanel);
    m_accessCodeEdit->setObjectName(QStringLiteral("EditAccessCode"));
    m_accessCodeEdit->setEchoMode(QLineEdit::Password);
    m_accessCodeEdit->hide();
    connect(m_accessCodeEdit, &QLineEdit::returnPressed, this, &MainWindow::onAccessCodeEntered);
    m_accessCodeEdit->installEventFilter(this);
    auto *logLayout = new QVBoxLayout(logPanel);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(m_accessCodeEdit);
    logLayout->addWidget(m_log);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(m_tabs, 3);
    layout->addWidget(logPanel, 1);
    setCentralWidget(central);

    m_statusBar = new PanelStatusBar({80, 320, 80, 0}, this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setPanelText(0, tr("串口状态"));
    m_statusBar->setPanelText(1, tr("串口未打开"));
    m_statusBar->setPanelText(2, tr("操作结果"));
    // The port status has room for a typical path in either language.
    m_statusBar->fitPanel(1, QCoreApplication::translate("DeviceTexts", "%1打开成功,BaudRate=%2,参数=%3")
                                 .arg(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("115200"), QStringLiteral("8N1")));
    setStatusBar(m_statusBar);
    // The busy state, with the way out of it: Cancel (or Esc) ends the
    // running operation's wait at once.
    auto *busy = new QWidget(m_statusBar);
    auto *busyLayout = new QHBoxLayout(busy);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    auto *busyLabel = new QLabel(tr("设备通信中，请稍候..."), busy);
    busyLabel->setObjectName(QStringLiteral("LabelBusy"));
    auto *cancel = new QPushButton(tr("取消"), busy);
    cancel->setObjectName(QStringLiteral("ButtonCancelOperation"));
    busyLayout->addWidget(busyLabel);
    busyLayout->addWidget(cancel);
    m_statusBar->addSteadyWidget(busy);
    connect(cancel, &QPushButton::clicked, m_session, &Session::cancelOperation);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("ShortcutCancelOperation"));
    connect(escape, &QShortcut::activated, m_session, &Session::cancelOperation);
    // Only then: otherwise Esc is the editors' and the fields' own.
    escape->setEnabled(false);
    connect(&m_session->operations(), &OperationRunner::busyChanged, escape, [this, escape] {
        escape->setEnabled(m_session->operations().isForegroundBusy());
    });
    m_deviceControls = new DeviceControls(m_session->operations(), busy, this);

    m_commandWindow = new CommandWindow(this);
    m_pollingWindow = new PollingWindow(this);
    setUpParameterView(m_parameterTab->list(), &m_session->lists().main, 210, 180, 350, QColor(85, 180, 156));
    setUpParameterView(m_interfaceTab->list(), &m_session->lists().interface, 200, 180, 325, QColor(250, 140, 130));
    m_interfaceTab->list()->setStyleSheet(QStringLiteral("QTableView { background: rgb(248, 255, 254); }"));
    m_rowEditor = new RowEditorController(*m_session, m_parameterTab->list(), m_interfaceTab->list(),
                                          m_pollingWindow, this);

    m_ports = new PortController(*m_session, m_parameterTab, m_statusBar, *m_deviceControls, this);
    m_transparent = new TransparentController(*m_session, m_transparentTab, *m_deviceControls, this);
    m_rtu = new RtuController(*m_session, m_rtuTab, m_statusBar, *m_deviceControls, this);
    connect(m_rtu, &RtuController::message, this, &MainWindow::showMessage);
    buildMenu();
    bindSession();
    bindControlTab();
    registerDeviceControls();

    m_files = new ParameterFileActions(
        *m_session,
        {this, m_tabs, InterfacePage, m_parameterTab, m_controlTab, m_ports, m_rowEditor, m_statusBar},
        findChild<QMenu *>(QStringLiteral("MenuFiles")), *m_deviceControls, qMax(0, 100 - int(building.elapsed())),
        this);
    connect(m_files, &ParameterFileActions::message, this, &MainWindow::showMessage);
    m_writes = new ParameterWriteActions(*m_session,
                                         {m_tabs, ParameterPage, InterfacePage, m_parameterTab->writeButton(),
                                          m_interfaceTab->writeButton(), m_statusBar},
                                         findChild<QMenu *>(QStringLiteral("MenuFiles")), *m_deviceControls, this);
    connect(m_writes, &ParameterWriteActions::message, this, &MainWindow::showMessage);
    auto *compare = new ParameterCompareActions(*m_session, m_parameterTab, findChild<QMenu *>(QStringLiteral("MenuFiles")),
                                                *m_deviceControls, this);
    connect(compare, &ParameterCompareActions::message, this, &MainWindow::showMessage);

    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::onTabChanged);

    resize(1100, 780);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenu()
{
    QMenuBar *bar = menuBar();
    auto action = [this](const QString &caption, const char *name) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // The menu bar shows an item's icon in place of its caption: these two
    // keep their captions.
    QAction *defaults = action(tr("恢复出厂默认设置"), "N1");
    connect(defaults, &QAction::triggered, this,
            [this] { deviceAction([this] { m_session->maintenance().restoreDefaults(); }); });
    bar->addAction(defaults);
    QAction *reset = action(tr("复位设备"), "N6");
    connect(reset, &QAction::triggered, this,
            [this] { deviceAction([this] { m_session->maintenance().resetDevice(); }); });
    bar->addAction(reset);
    // Filled by the parameter-file actions and the batch write.
    QMenu *files = bar->addMenu(tr("文件操作"));
    files->setObjectName(QStringLiteral("MenuFiles"));
    QMenu *other = bar->addMenu(tr("其他操作"));
    other->setObjectName(QStringLiteral("MenuOther"));
    // Opening the menu itself also shows the command window.
    connect(other, &QMenu::aboutToShow, this, [this] { m_commandWindow->show(); });
    QAction *extended = action(tr("扩展功能"), "N2");
    connect(extended, &QAction::triggered, this, [this] { m_commandWindow->show(); });
    other->addAction(extended);
    QAction *fetch = action(tr("自动获取参数"), "N3");
    connect(fetch, &QAction::triggered, this,
            [this] { deviceAction([this] { m_session->parameters().automaticFetch(); }); });
    bar->addAction(fetch);
    auto *tools = new ToolsMenu(*m_session, bar, *m_deviceControls, this);
    connect(tools, &ToolsMenu::deviceFolderChosen, this, &MainWindow::deviceFolderChosen);
    connect(tools, &ToolsMenu::sessionLogSwitched, this, &MainWindow::sessionLogSwitched);
    connect(tools, &ToolsMenu::message, this, &MainWindow::showMessage);
}

void MainWindow::bindSession()
{
    Session *s = m_session;
    Reporter &reporter = s->reporter();
    // The text views take their lines in batches; whatever an operation
    // said is shown by the time it ends.
    m_log->log()->follow(s->operations());
    connect(&reporter, &Reporter::logged, m_log->log(), &TrafficLog::add);
    connect(s, &Session::serialToggled, m_deviceControls, &DeviceControls::refresh);
    // A new channel addressed the list on screen; its editor opens again.
    connect(s, &Session::channelsReset, this, [this] {
        if (m_tabs->currentIndex() == InterfacePage)
            deviceAction([this] { m_rowEditor->openSelectedRow(); });
    });
    connect(&reporter, &Reporter::resultText, this,
            [this](const QString &text, const ResultKey &key) { m_statusBar->setPanelText(3, shownResult(text, key)); });
    connect(&reporter, &Reporter::inform, this, &MainWindow::showMessage);
    reporter.choose = [this](const QString &caption, const QString &text, const QStringList &answers) {
        QMessageBox box(QMessageBox::Question, shownText(caption), shownText(text), QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("ChoiceBox"));
        QList<QAbstractButton *> buttons;
        for (const QString &answer : answers)
            buttons << box.addButton(shownText(answer), QMessageBox::AcceptRole);
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        return int(buttons.indexOf(box.clickedButton()));
    };
    reporter.ask = [this](const QString &caption, const QString &text) {
        return QMessageBox::question(this, shownText(caption), shownText(text), QMessageBox::Ok | QMessageBox::Cancel)
               == QMessageBox::Ok;
    };

    connect(&s->files(), &ParameterFiles::buttonsLoaded, m_commandWindow, &CommandWindow::showCommands);
    TrafficLog *commandLog = m_commandWindow->log()->log();
    commandLog->follow(s->operations());
    connect(&reporter, &Reporter::replyTraced, commandLog,
            [commandLog](const QString &line) { commandLog->addText(line, TrafficKind::ReceivedFrame); });
    connect(&reporter, &Reporter::commandOutput, commandLog, [commandLog](const QString &line) { commandLog->addText(line); });
    connect(m_commandWindow, &CommandWindow::commandChosen, this,
            [this](const QString &name, const QString &onClick, const QString &onReply) {
                deviceAction([this, name, onClick, onReply] { m_session->commands().run(name, onClick, onReply); });
            });

    ParameterTab *p = m_parameterTab;
    connect(p->readButton(), &QPushButton::clicked, this,
            [this, s] { deviceAction([s] { s->parameters().readButton(); }); });
    connect(m_interfaceTab->readButton(), &QPushButton::clicked, this,
            [this, s] { deviceAction([s] { s->parameters().readInterfaceButton(); }); });

    // A tab change: the list shown gets its first row selected, and the
    // editor opens once the device serves the interface list.
    ChannelSwitch &channelSwitch = s->channelSwitch();
    connect(&channelSwitch, &ChannelSwitch::firstRowShown, this, [this](ParameterTable *list) {
        (list == &m_session->lists().main ? m_parameterTab->list() : m_interfaceTab->list())->selectRow(0);
    });
    connect(&channelSwitch, &ChannelSwitch::interfaceListServed, m_rowEditor, &RowEditorController::openSelectedRow);
}

void MainWindow::bindControlTab()
{
    ControlTab *c = m_controlTab;
    auto console = [this](QPushButton *button, std::function<void(ControlConsole &)> run) {
        connect(button, &QPushButton::clicked, this,
                [this, run] { deviceAction([this, run] { run(m_session->console()); }); });
    };
    TrafficLog *dialogue = c->dialogue()->log();
    dialogue->follow(m_session->operations());
    connect(&m_session->reporter(), &Reporter::controlDialogueLine, dialogue,
            [dialogue](const QString &line) { dialogue->addText(line); });
    console(c->readStateButton(), [](ControlConsole &c) { c.readState(); });
    connect(c->setStateButton(), &QPushButton::clicked, this, [this] {
        const QString entry = m_controlTab->stateBox()->currentText();
        if (entry.isEmpty()) {
            showMessage(tr("请选择一个状态!"));
            return;
        }
        const int code = ControlConsole::stateCodeFromEntry(entry);
        deviceAction([this, code] { m_session->console().setState(code); });
    });
    console(c->signalButton(), [](ControlConsole &c) { c.readSignal(); });
    console(c->versionButton(), [](ControlConsole &c) { c.readVersionAndImei(); });
    console(c->readClockButton(), [](ControlConsole &c) { c.readClock(); });
    console(c->setClockButton(), [](ControlConsole &c) { c.setClock(); });
}

void MainWindow::registerDeviceControls()
{
    for (QObject *control : std::initializer_list<QObject *>{
             m_parameterTab->readButton(), m_parameterTab->writeButton(), m_interfaceTab->readButton(),
             m_interfaceTab->writeButton(), m_controlTab->setStateButton(), m_controlTab->signalButton(),
             m_controlTab->versionButton(), m_controlTab->readClockButton(), m_controlTab->setClockButton(),
             m_commandWindow->commandList(), findChild<QAction *>("N1"), findChild<QAction *>("N6"),
             findChild<QAction *>("N3")})
        m_deviceControls->add(control);
    // Barred for good once an activation finds the 7xxx command family.
    m_deviceControls->add(m_controlTab->readStateButton(), [this] { return !m_stateButtonBarred; });
}

void MainWindow::deviceAction(std::function<void()> action)
{
    m_deviceControls->deviceAction(sender(), std::move(action));
}

void MainWindow::addSimulatedPort(const QString &devicePath)
{
    m_ports->addSimulatedPort(devicePath);
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        onActivated();
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        onFirstShow();
    }
    QMainWindow::showEvent(event);
}

void MainWindow::onFirstShow()
{
    // Steps that would undo the user's state run once, before the user can
    // act. Run on every activation they would close the port whenever a
    // dialog hands the focus back; run on the first activation they would
    // close it in the middle of the first "打开串口" on a display that
    // activates a window only when it is first clicked.
    m_session->state().slaveAddress = 1;
    if (m_session->channel().isSerialOpen())
        m_session->channel().closeSerial();
    m_ports->restorePortChoice();
    if (!m_scriptLoadError.isEmpty())
        QMetaObject::invokeMethod(this, [this] { showMessage(m_scriptLoadError); }, Qt::QueuedConnection);
}

void MainWindow::onActivated()
{
    if (m_session->state().altCodeFamily && !m_stateButtonBarred) {
        m_stateButtonBarred = true;
        m_deviceControls->refresh();
    }
    setListFont();
    m_session->pump().setEnabled(true);
}

void MainWindow::setListFont()
{
    // The parameter lists use a Song face; fontconfig knows it under other
    // names, so ask for a list and take the first installed one.
    QFont font = m_parameterTab->list()->font();
    font.setFamilies({QStringLiteral("SimSun"), tr("宋体"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    m_parameterTab->list()->setFont(font);
    m_interfaceTab->list()->setFont(font);
}

void MainWindow::onTabChanged()
{
    m_deviceControls->refresh();
    // A tab chosen while the device is busy is served once it is free, so
    // that the tab on screen and the list the device serves agree. Several
    // changes meanwhile count as one: to the tab shown then.
    deviceAction([this] {
        using Page = ChannelSwitch::Page;
        const int index = m_tabs->currentIndex();
        m_session->channelSwitch().tabShown(index == ParameterPage   ? Page::MainList
                                            : index == InterfacePage ? Page::InterfaceList
                                            : index == RtuPage       ? Page::Instruments
                                                                     : Page::Console);
    });
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Esc leaves the access-code field: nothing typed is kept.
    if (watched == m_accessCodeEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_accessCodeEdit->clear();
        m_accessCodeEdit->hide();
        m_log->lines()->setFocus();
        return true;
    }
    // The type first: the list also reports its own teardown here, when the
    // view around it is half destroyed.
    if (event->type() == QEvent::KeyPress && watched == m_log->lines()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            m_accessCodeEdit->show();
            m_accessCodeEdit->setFocus();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::onAccessCodeEntered()
{
    const bool accepted = m_session->applyAccessCode(m_accessCodeEdit->text());
    m_accessCodeEdit->clear();
    if (accepted)
        m_accessCodeEdit->hide();
}

void MainWindow::keepLog(std::function<void(const QString &)> log)
{
    Reporter &reporter = m_session->reporter();
    connect(&reporter, &Reporter::logLine, this, log);
    connect(&reporter, &Reporter::dialogueLine, this, log);
    connect(&reporter, &Reporter::controlDialogueLine, this, log);
}

void MainWindow::releaseDevice()
{
    m_ports->saveChoice();
    m_transparent->saveSettings();
    m_session->requestShutdown();
    m_session->channel().closeSerial();
    m_session->channel().disconnectTcp();
    m_commandWindow->hide();
    m_pollingWindow->hide();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Nothing typed is lost without a question. The question and the
    // writes it may lead to need the device: with an operation running
    // (an automatic read, say) the close comes again once it is free.
    if (m_session->lists().hasPending() && m_session->operations().isBusy()) {
        event->ignore();
        m_session->operations().whenIdle([this] { close(); }, this);
        return;
    }
    if (!m_session->parameters().settlePendingEdits(QStringLiteral("关闭程序"))) {
        event->ignore();
        return;
    }
    releaseDevice();
    QMainWindow::closeEvent(event);
}

void MainWindow::showMessage(const QString &text)
{
    // Not modal to the event loop: a message never stops the pump or a
    // reply wait that is running.
    auto *box = new QMessageBox(QMessageBox::Information, programTitle(), shownText(text), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool MainWindow::loadParameterFile(const QString &path)
{
    return m_files->load(path);
}

bool MainWindow::exportReadingsTo(const QString &path)
{
    return m_rtu->exportReadingsTo(path);
}

void MainWindow::captureTabs(const QString &dir)
{
    GuideCapture::start(*this, dir);
}
