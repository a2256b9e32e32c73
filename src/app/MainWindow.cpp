#include "MainWindow.h"

#include "Application.h"
#include "CommandWindow.h"
#include "DeviceControls.h"
#include "DeviceTexts.h"
#include "LineBatcher.h"
#include "ControlTab.h"
#include "InterfaceTab.h"
#include "PanelStatusBar.h"
#include "ParameterListView.h"
#include "RowEditorController.h"
#include "ParameterTab.h"
#include "PollingWindow.h"
#include "RtuTab.h"
#include "RtuTrend.h"
#include "TransparentTab.h"
#include "consoles/ControlConsole.h"
#include "consoles/TransparentTest.h"
#include "rtu/ModbusIo.h"
#include "Instruments.h"
#include "AppSettings.h"
#include "session/Session.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>
#include <QDir>
#include <QFileInfo>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QTableWidget>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    // The last parameter file is loaded 100 ms after start: counted from
    // here, so building the window does not add to the wait.
    m_lastFileTimer.setSingleShot(true);
    m_lastFileTimer.start(100);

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
    m_tabs->addTab(m_interfaceTab, tr("   接口参数设置   "));
    m_tabs->addTab(m_rtuTab, tr("RTU数据可视化"));
    // The interface list exists only for devices whose configuration names
    // an extension parameter file.
    m_tabs->setTabVisible(InterfacePage, false);

    auto *logPanel = new QWidget(this);
    m_log = new QPlainTextEdit(logPanel);
    m_log->setObjectName(QStringLiteral("Memo1"));
    m_log->setMaximumBlockCount(50000);
    m_log->installEventFilter(this);
    m_accessCodeEdit = new QLineEdit(logPanel);
    m_accessCodeEdit->setObjectName(QStringLiteral("EditAccessCode"));
    m_accessCodeEdit->setEchoMode(QLineEdit::Password);
    m_accessCodeEdit->hide();
    connect(m_accessCodeEdit, &QLineEdit::returnPressed, this, &MainWindow::onAccessCodeEntered);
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
    setStatusBar(m_statusBar);
    auto *busyLabel = new QLabel(tr("设备通信中，请稍候..."), m_statusBar);
    busyLabel->setObjectName(QStringLiteral("LabelBusy"));
    m_statusBar->addWidget(busyLabel);
    m_deviceControls = new DeviceControls(m_session->operations(), busyLabel, this);

    buildMenu();

    // The ports that open now, each with what the system says of it; then
    // the list follows the adapters that come and go.
    m_session->ports().poll();
    for (const QString &name : DeviceChannel::probeSerialPorts())
        m_parameterTab->portBox()->addItem(m_session->ports().find(name).label(), name);
    connect(&m_session->ports(), &PortWatcher::changed, this, &MainWindow::showPorts);
    m_session->ports().start();
    m_baudIndex = m_parameterTab->baudBox()->currentIndex();
    m_formatIndex = m_parameterTab->formatBox()->currentIndex();

    m_commandWindow = new CommandWindow(this);
    m_pollingWindow = new PollingWindow(this);

    setUpParameterView(m_parameterTab->list(), &m_session->mainList, 210, 180, 350, QColor(85, 180, 156));
    setUpParameterView(m_interfaceTab->list(), &m_session->interfaceList, 200, 180, 325, QColor(250, 140, 130));
    m_interfaceTab->list()->setStyleSheet(QStringLiteral("QTableView { background: rgb(248, 255, 254); }"));
    m_modbus = new ModbusIo(*m_session, this);
    m_rowEditor = new RowEditorController(*m_session, m_parameterTab->list(), m_interfaceTab->list(),
                                          m_pollingWindow, this);

    bindSession();
    buildTimers();
    registerDeviceControls();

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
    QAction *defaults = action(tr("恢复出厂默认设置"), "N1");
    connect(defaults, &QAction::triggered, this,
            [this] { deviceAction([this] { MaintenanceCommands(*m_session).restoreDefaults(); }); });
    bar->addAction(defaults);
    QAction *reset = action(tr("复位设备"), "N6");
    connect(reset, &QAction::triggered, this,
            [this] { deviceAction([this] { MaintenanceCommands(*m_session).resetDevice(); }); });
    bar->addAction(reset);
    QMenu *files = bar->addMenu(tr("文件操作"));
    files->setObjectName(QStringLiteral("MenuFiles"));
    QAction *load = action(tr("调入参数文件"), "N5");
    connect(load, &QAction::triggered, this, &MainWindow::chooseParameterFile);
    files->addAction(load);
    QAction *save = action(tr("保存参数文件"), "ba1");
    connect(save, &QAction::triggered, this, &MainWindow::saveParameterFile);
    files->addAction(save);
    QAction *batch = action(tr("批量写参数"), "N4");
    connect(batch, &QAction::triggered, this, [this] { deviceAction([this] { batchWrite(); }); });
    files->addAction(batch);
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
    buildToolsMenu();
}

void MainWindow::buildToolsMenu()
{
    QMenu *tools = menuBar()->addMenu(tr("工具"));
    tools->setObjectName(QStringLiteral("MenuTools"));
    QAction *folder = tools->addAction(tr("打开设备目录..."), this, &MainWindow::chooseDeviceFolder);
    folder->setObjectName(QStringLiteral("ActionDeviceFolder"));
    QMenu *recent = tools->addMenu(tr("最近的设备目录"));
    recent->setObjectName(QStringLiteral("MenuRecentFolders"));
    connect(recent, &QMenu::aboutToShow, this, [this, recent] {
        recent->clear();
        for (const QString &path : settings::recentFolders())
            recent->addAction(QDir::toNativeSeparators(path), this, [this, path] { switchFolder(path); });
        if (recent->isEmpty())
            recent->addAction(tr("（无）"))->setEnabled(false);
    });
    tools->addSeparator();
    QAction *log = tools->addAction(tr("保存会话日志"));
    log->setObjectName(QStringLiteral("ActionSessionLog"));
    log->setCheckable(true);
    log->setChecked(settings::sessionLogEnabled());
    connect(log, &QAction::toggled, this, &MainWindow::sessionLogSwitched);
    QAction *logFolder = tools->addAction(tr("打开日志目录"), this, [] {
        QDir().mkpath(settings::sessionLogFolder());
        QDesktopServices::openUrl(QUrl::fromLocalFile(settings::sessionLogFolder()));
    });
    logFolder->setObjectName(QStringLiteral("ActionLogFolder"));
    QMenu *language = tools->addMenu(tr("语言 (Language)"));
    language->setObjectName(QStringLiteral("MenuLanguage"));
    for (const auto &[code, name] : {std::pair{QStringLiteral("zh"), QStringLiteral("中文")},
                                     std::pair{QStringLiteral("en"), QStringLiteral("English")}}) {
        QAction *pick = language->addAction(name, this, [this, code = code] {
            settings::setLanguage(code);
            showMessage(tr("下次启动时使用新的语言。"));
        });
        pick->setObjectName(QStringLiteral("ActionLanguage_") + code);
    }
}

void MainWindow::chooseDeviceFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("打开设备目录"), QDir::currentPath());
    if (!folder.isEmpty())
        switchFolder(folder);
}

void MainWindow::switchFolder(const QString &folder)
{
    // The window goes with the folder: never while an operation of its
    // own is still running.
    m_session->operations().whenIdle([this, folder] { emit deviceFolderChosen(folder); }, &m_session->files());
}

QString MainWindow::fileDialogFolder() const
{
    // The loaded parameter file's folder, or the device folder.
    const QString loaded = m_session->files().path();
    return loaded.isEmpty() ? QDir::currentPath() : QFileInfo(loaded).absolutePath();
}

void MainWindow::buildTimers()
{
    // Keeps the in-place value editor over the selected parameter row.
    m_editorPlacementTimer.setObjectName(QStringLiteral("Timer2"));
    m_editorPlacementTimer.setInterval(10);
    connect(&m_editorPlacementTimer, &QTimer::timeout, m_rowEditor, &RowEditorController::placeEditors);
    m_editorPlacementTimer.start();

    // Restores the last parameter file once the window is up (started at
    // the top of the constructor).
    m_lastFileTimer.setObjectName(QStringLiteral("Timer3"));
    connect(&m_lastFileTimer, &QTimer::timeout, this, &MainWindow::restoreLastParameterFile);

    // Reads the RTU inputs while "自动读取" is ticked.
    m_autoReadTimer.setObjectName(QStringLiteral("Timer4"));
    m_autoReadTimer.setInterval(500);
    connect(&m_autoReadTimer, &QTimer::timeout, this, [this] {
        // A tick that finds the device busy is skipped.
        if (m_session->channel().isSerialOpen() && m_rtuTab->autoReadBox()->isChecked())
            m_modbus->startRead(OperationRunner::Kind::Background);
    });
    m_autoReadTimer.start();
}

void MainWindow::bindSession()
{
    Session *s = m_session;
    // The text views take their lines in batches; whatever an operation
    // said is shown by the time it ends.
    auto lines = [this](QPlainTextEdit *view) {
        auto *batcher = new LineBatcher(view);
        connect(&m_session->operations(), &OperationRunner::busyChanged, batcher, [batcher](bool busy) {
            if (!busy)
                batcher->flush();
        });
        return batcher;
    };
    LineBatcher *log = lines(m_log);
    connect(s, &Session::logLine, log, &LineBatcher::add);
    connect(s, &Session::serialToggled, m_deviceControls, &DeviceControls::refresh);
    // Opening a channel selects the main list; on the interface tab the
    // device must serve the interface list again.
    connect(s, &Session::channelsReset, this, [this] {
        if (m_tabs->currentIndex() == InterfacePage)
            deviceAction([this] {
                m_session->protocol().selectChannel(0);
                m_rowEditor->openSelectedRow();
            });
    });
    connect(s, &Session::resultText, this, [this](const QString &text) {
        m_statusBar->setPanelText(3, shownText(text));
    });
    connect(s, &Session::serialStatusText, this,
            [this](const QString &text) { m_statusBar->setPanelText(1, shownText(text)); });
    connect(s, &Session::serialToggled, m_parameterTab, &ParameterTab::showSerialOpen);
    connect(s, &Session::tcpStateText, this,
            [this](const QString &text) { m_parameterTab->tcpStateLabel()->setText(shownText(text)); });
    connect(s, &Session::dialogueLine, lines(m_transparentTab->dialogue()), &LineBatcher::add);
    connect(s, &Session::counterText, this,
            [this](const QString &text) { m_transparentTab->counterBar()->setPanelText(0, shownText(text)); });
    connect(s, &Session::inform, this, &MainWindow::showMessage);
    connect(&s->files(), &ParameterFiles::buttonsLoaded, this, &MainWindow::setCommandButtons);
    LineBatcher *commandLog = lines(m_commandWindow->log());
    connect(s, &Session::replyTraced, commandLog, &LineBatcher::add);
    connect(s, &Session::commandOutput, commandLog, &LineBatcher::add);
    connect(s, &Session::controlDialogueLine, lines(m_controlTab->dialogue()), &LineBatcher::add);
    s->ask = [this](const QString &caption, const QString &text) {
        return QMessageBox::question(this, shownText(caption), shownText(text), QMessageBox::Ok | QMessageBox::Cancel)
               == QMessageBox::Ok;
    };

    ParameterTab *p = m_parameterTab;
    connect(p->openButton(), &QPushButton::clicked, this, [this] { deviceAction([this] { toggleSerialPort(); }); });
    // Only a choice the user makes reopens the port; a parameter file that
    // fills the boxes does not.
    connect(p->baudBox(), &QComboBox::activated, this,
            [this](int index) { portSettingPicked(m_baudIndex, index); });
    connect(p->formatBox(), &QComboBox::activated, this,
            [this](int index) { portSettingPicked(m_formatIndex, index); });
    connect(p->connectButton(), &QPushButton::clicked, this, [this] {
        m_session->connectMaintenance(m_parameterTab->deviceIpEdit()->text(),
                                      m_parameterTab->passwordEdit()->text());
    });
    connect(p->disconnectButton(), &QPushButton::clicked, s, &Session::disconnectMaintenance);
    connect(p->autoReconnectBox(), &QCheckBox::toggled, this, [s](bool on) {
        s->autoReconnect = on;
        settings::setAutoReconnect(on);
    });
    p->autoReconnectBox()->setChecked(settings::autoReconnect());
    // A port reopened by itself is listed and chosen.
    connect(s, &Session::serialReopened, this, [this](const QString &name) {
        QComboBox *box = m_parameterTab->portBox();
        if (box->findData(name) < 0)
            box->addItem(m_session->ports().find(name).label(), name);
        selectPort(name);
    });
    connect(p->crcBox(), &QCheckBox::toggled, this, [s](bool on) { s->checksumMask = on; });

    connect(p->readButton(), &QPushButton::clicked, this,
            [this, s] { deviceAction([s] { s->parameters().readButton(); }); });
    connect(p->writeButton(), &QPushButton::clicked, this,
            [this, s] { deviceAction([s] { s->parameters().writePendingRows(); }); });
    connect(m_interfaceTab->readButton(), &QPushButton::clicked, this,
            [this, s] { deviceAction([s] { s->parameters().readInterfaceButton(); }); });
    connect(m_interfaceTab->writeButton(), &QPushButton::clicked, this,
            [this, s] { deviceAction([s] { s->parameters().writePendingRows(); }); });
    connect(s, &Session::serialBoxesChosen, this, [this](const QString &baud, const QString &format) {
        // Chosen for the next opening; the port is not reopened here.
        m_parameterTab->baudBox()->setCurrentText(baud);
        m_parameterTab->formatBox()->setCurrentText(format);
        m_baudIndex = m_parameterTab->baudBox()->currentIndex();
        m_formatIndex = m_parameterTab->formatBox()->currentIndex();
    });

    TransparentTab *t = m_transparentTab;
    connect(t->hexBox(), &QCheckBox::toggled, this, [this](bool on) {
        m_session->showHex = on;
        m_transparentTab->inputGroup()->setTitle(on ? tr("文字输入窗口[HEX模式]")
                                                    : tr("文字输入窗口(文本模式)"));
    });
    connect(t->resetCountersButton(), &QPushButton::clicked, s, &Session::resetCounters);
    connect(t->sendButton(), &QPushButton::clicked, this, [this] { deviceAction([this] { sendTransparent(); }); });
    connect(t->stopButton(), &QPushButton::clicked, this, [this] { m_stopSend = true; });
    t->intervalBox()->setValue(settings::sendIntervalMs());
    connect(t->intervalBox(), &QSpinBox::editingFinished, this,
            [this] { settings::setSendIntervalMs(m_transparentTab->intervalBox()->value()); });
    showSendHistory(settings::sendHistory());
    connect(t->historyBox(), &QComboBox::activated, this, [this](int index) {
        QComboBox *history = m_transparentTab->historyBox();
        m_transparentTab->hexBox()->setChecked(history->itemData(index, HistoryHexRole).toBool());
        m_transparentTab->input()->setPlainText(history->itemData(index, HistoryTextRole).toString());
    });
    // Every click appends a CRC, whether it ticks or unticks the box.
    connect(t->crcBox(), &QCheckBox::clicked, this, [this] {
        QPlainTextEdit *input = m_transparentTab->input();
        input->setPlainText(TransparentTest::appendModbusCrc(input->toPlainText()));
    });
    t->input()->installEventFilter(this);

    ControlTab *c = m_controlTab;
    auto console = [this, s](QPushButton *button, std::function<void(ControlConsole &)> run) {
        connect(button, &QPushButton::clicked, this, [this, s, run] {
            deviceAction([s, run] {
                ControlConsole c(*s);
                run(c);
            });
        });
    };
    console(c->readStateButton(), [](ControlConsole &c) { c.readState(); });
    connect(c->setStateButton(), &QPushButton::clicked, this, [this] {
        const QString entry = m_controlTab->stateBox()->currentText();
        if (entry.isEmpty()) {
            showMessage(tr("请选择一个状态!"));
            return;
        }
        const int code = ControlConsole::stateCodeFromEntry(entry);
        deviceAction([this, code] { ControlConsole(*m_session).setState(code); });
    });
    console(c->signalButton(), [](ControlConsole &c) { c.readSignal(); });
    console(c->versionButton(), [](ControlConsole &c) { c.readVersionAndImei(); });
    console(c->readClockButton(), [](ControlConsole &c) { c.readClock(); });
    console(c->setClockButton(), [](ControlConsole &c) { c.setClock(); });

    RtuTab *r = m_rtuTab;
    connect(r->readButton(), &QPushButton::clicked, this, [this] { deviceAction([this] { m_modbus->startRead(); }); });
    connect(r->applySlaveButton(), &QPushButton::clicked, this, [this] {
        bool ok = false;
        const int address = m_rtuTab->slaveEdit()->text().trimmed().toInt(&ok);
        ok = ok && address >= 1 && address <= 247; // a Modbus slave; 0 is everyone
        // Said either way, so a click is never taken for a change that
        // did not happen.
        if (ok)
            m_session->slaveAddress = address;
        m_statusBar->setPanelText(3, ok ? tr("子站地址已设为 %1").arg(address)
                                        : tr("子站地址无效，仍为 %1").arg(m_session->slaveAddress));
    });
    connect(m_modbus, &ModbusIo::inputsRead, this, &MainWindow::showInputs);
    connect(m_modbus, &ModbusIo::blockRead, this,
            [this](const IoSnapshot &block) { m_rtuTab->trend()->add({QDateTime::currentDateTime(), block}); });
    connect(m_rtuTab->trend(), &RtuTrend::exportRequested, this, &MainWindow::exportReadings);
    // A read that gets no answer says so; automatic reads say it once
    // until the device answers again.
    connect(m_modbus, &ModbusIo::readFinished, this, [this](const ModbusIo::Result &result) {
        const bool silent = result.kind == ModbusIo::Result::NoReply;
        if (silent && !m_rtuSilenceLogged)
            emit m_session->logLine(ModbusIo::readFailureText(result));
        m_rtuSilenceLogged = silent && m_rtuTab->autoReadBox()->isChecked();
    });
    for (int k = 1; k <= 4; ++k)
        connect(r->rocker(k - 1), &QAbstractButton::toggled, this, [this, k](bool on) { m_modbus->switchOutput(k, on); });
    // A switch whose write could not go out shows the output as it was.
    connect(m_modbus, &ModbusIo::outputNotSent, this, [this](int k, bool on) {
        QAbstractButton *rocker = m_rtuTab->rocker(k - 1);
        const QSignalBlocker quiet(rocker);
        rocker->setChecked(!on);
    });

    connect(m_commandWindow->commandList(), &QTableWidget::cellDoubleClicked, this, [this](int row) {
        QTableWidget *list = m_commandWindow->commandList();
        auto text = [list, row](int column) { return list->item(row, column) ? list->item(row, column)->text() : QString(); };
        const QString name = text(0), onClick = text(1), onReply = text(2);
        deviceAction([this, name, onClick, onReply] { CommandRunner(*m_session).run(name, onClick, onReply); });
    });
}

void MainWindow::registerDeviceControls()
{
    ParameterTab *p = m_parameterTab;
    for (QObject *control : std::initializer_list<QObject *>{
             p->openButton(), p->baudBox(), p->formatBox(), p->connectButton(), p->disconnectButton(),
             p->readButton(), p->writeButton(), m_interfaceTab->readButton(), m_interfaceTab->writeButton(),
             m_transparentTab->sendButton(), m_controlTab->setStateButton(), m_controlTab->signalButton(),
             m_controlTab->versionButton(), m_controlTab->readClockButton(), m_controlTab->setClockButton(),
             m_rtuTab->readButton(), m_commandWindow->commandList(), findChild<QAction *>("N1"),
             findChild<QAction *>("N6"), findChild<QAction *>("N5"), findChild<QAction *>("N3"),
             findChild<QAction *>("ba1"), findChild<QAction *>("ActionDeviceFolder"),
             findChild<QMenu *>("MenuRecentFolders")->menuAction()})
        m_deviceControls->add(control);
    // Barred for good once an activation finds the 7xxx command family.
    m_deviceControls->add(m_controlTab->readStateButton(), [this] { return !m_stateButtonBarred; });
    // The batch write writes the list of the tab it is chosen from.
    m_deviceControls->add(findChild<QAction *>("N4"), [this] {
        return m_tabs->currentIndex() == ParameterPage || m_tabs->currentIndex() == InterfacePage;
    });
}

void MainWindow::deviceAction(std::function<void()> action)
{
    // The controls are disabled while a foreground operation runs; what
    // still arrives (a click during an automatic read, a tab change) waits
    // its turn, once per control however often it was clicked meanwhile.
    m_session->operations().whenIdle(std::move(action), sender());
}

void MainWindow::sendTransparent()
{
    TransparentTab *tab = m_transparentTab;
    const settings::HistoryEntry entry{tab->input()->toPlainText(), tab->hexBox()->isChecked()};
    m_stopSend = false;
    tab->stopButton()->setEnabled(true);
    const SendOutcome outcome = TransparentTest(*m_session).send(
        entry.text, entry.hex, tab->repeatBox()->currentText(),
        {tab->intervalBox()->value(), [this] { return m_stopSend; }});
    tab->stopButton()->setEnabled(false);
    settings::setSendIntervalMs(tab->intervalBox()->value());
    if (outcome.started && entry.text.size() <= settings::MaxHistoryText)
        showSendHistory(settings::rememberSend(entry));
    if (outcome.complete())
        tab->input()->clear();
}

void MainWindow::showSendHistory(const QVector<settings::HistoryEntry> &history)
{
    QComboBox *box = m_transparentTab->historyBox();
    box->clear();
    for (const settings::HistoryEntry &e : history) {
        QString shown = e.text.simplified();
        if (shown.size() > 60)
            shown = shown.left(60) + QStringLiteral("…");
        box->addItem((e.hex ? QStringLiteral("[HEX] ") : tr("[文本] ")) + shown);
        box->setItemData(box->count() - 1, e.text, HistoryTextRole);
        box->setItemData(box->count() - 1, e.hex, HistoryHexRole);
    }
    box->setCurrentIndex(-1);
}

void MainWindow::batchWrite()
{
    const int tab = m_tabs->currentIndex();
    if (tab == ParameterPage)
        m_session->parameters().batchWrite(m_session->mainList);
    else if (tab == InterfacePage)
        m_session->parameters().batchWrite(m_session->interfaceList);
}

void MainWindow::portSettingPicked(int &lastIndex, int index)
{
    if (index == lastIndex)
        return;
    lastIndex = index;
    deviceAction([this] { toggleSerialPort(); });
}

QString MainWindow::selectedPortName() const
{
    // An entry may show more than its device name (the simulated device is
    // marked as such); a typed path is taken as it is.
    const QComboBox *box = m_parameterTab->portBox();
    const int i = box->currentIndex();
    if (i >= 0 && box->currentText() == box->itemText(i) && box->itemData(i).isValid())
        return box->itemData(i).toString();
    return box->currentText().trimmed();
}

void MainWindow::showPorts(const QVector<PortInfo> &ports)
{
    // Keeps the user's choice: the chosen port while it is there, else its
    // name (or a typed path) as text, for a reconnect or a later open.
    QComboBox *box = m_parameterTab->portBox();
    const QString chosen = selectedPortName();
    QStringList names;
    for (const PortInfo &p : ports)
        names << p.name;
    for (int i = box->count() - 1; i >= 0; --i) {
        const QString name = box->itemData(i).toString();
        if (!(m_simulatedPort && i == 0) && !names.contains(name))
            box->removeItem(i);
    }
    // A port that comes is listed as at start: when it opens.
    for (const PortInfo &p : ports) {
        const int i = box->findData(p.name);
        if (i >= 0)
            box->setItemText(i, p.label());
        else if (DeviceChannel::canOpenSerial(p.name))
            box->addItem(p.label(), p.name);
    }
    selectPort(chosen);
}

void MainWindow::selectPort(const QString &name)
{
    QComboBox *box = m_parameterTab->portBox();
    const int i = box->findData(name);
    if (i >= 0) {
        box->setCurrentIndex(i);
        return;
    }
    // Not listed (gone, or typed): the name as text, no other entry chosen.
    box->setCurrentIndex(-1);
    box->setEditText(name);
}

void MainWindow::addSimulatedPort(const QString &devicePath)
{
    QComboBox *box = m_parameterTab->portBox();
    box->insertItem(0, devicePath + tr(" (模拟设备)"), devicePath);
    box->setCurrentIndex(0);
    m_simulatedPort = true;
}

void MainWindow::toggleSerialPort()
{
    m_session->toggleSerialPort(selectedPortName(),
                                m_parameterTab->baudBox()->currentText(),
                                m_parameterTab->formatBox()->currentText());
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
    m_session->slaveAddress = 1;
    if (m_session->channel().isSerialOpen())
        m_session->channel().closeSerial();
    if (m_parameterTab->portBox()->count() > 0)
        m_parameterTab->portBox()->setCurrentIndex(0);
    restorePortChoice();
    if (!m_scriptLoadError.isEmpty())
        QMetaObject::invokeMethod(this, [this] { showMessage(m_scriptLoadError); }, Qt::QueuedConnection);
}

void MainWindow::restorePortChoice()
{
    // The port used last, unless the demonstration's simulated device is
    // the one to use; a parameter file loaded later sets its own speed.
    const settings::PortChoice last = settings::port();
    if (!last.name.isEmpty() && !m_simulatedPort)
        selectPort(last.name);
    if (m_session->files().hasDocument())
        return;
    auto pick = [](QComboBox *box, const QString &text, int *lastIndex) {
        const int i = box->findText(text);
        if (!text.isEmpty() && i >= 0) {
            box->setCurrentIndex(i);
            *lastIndex = i;
        }
    };
    pick(m_parameterTab->baudBox(), last.baud, &m_baudIndex);
    pick(m_parameterTab->formatBox(), last.format, &m_formatIndex);
}

void MainWindow::onActivated()
{
    if (m_session->altCodeFamily && !m_stateButtonBarred) {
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

void MainWindow::offerToWritePending()
{
    if (m_session->pendingChanges.isEmpty())
        return;
    if (m_session->confirm(tr("参数设置"), tr("您修改了参数，请问需要写入吗？")))
        m_session->parameters().writePendingRows();
}

void MainWindow::onTabChanged()
{
    m_deviceControls->refresh();
    // A tab chosen while the device is busy is served once it is free, so
    // that the tab on screen and the list the device serves agree. Several
    // changes meanwhile count as one: to the tab shown then.
    deviceAction([this] { showTab(m_tabs->currentIndex()); });
}

void MainWindow::showTab(int index)
{
    if (index == RtuPage)
        return; // the I/O panel does not change the device's parameter set
    // The question, the write and the channel switch are one operation:
    // nothing else starts while the user answers.
    DeviceOperation op(m_session->operations());
    if (!op)
        return;
    if (index == InterfacePage) {
        // The pending rows belong to the list the device served until now.
        offerToWritePending();
        m_session->clearPending();
        if (m_session->interfaceList.size() > 0)
            m_interfaceTab->list()->selectRow(0);
        m_session->protocol().selectChannel(0);
        m_rowEditor->openSelectedRow();
        return;
    }
    offerToWritePending();
    if (index == ParameterPage) {
        m_session->clearPending();
        if (m_session->mainList.size() > 0)
            m_parameterTab->list()->selectRow(0);
    }
    m_session->protocol().selectChannel(m_session->mainChannel);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // In hex mode the input window takes hex digits, Backspace and Delete;
    // pasted text is not filtered.
    if (watched == m_transparentTab->input() && event->type() == QEvent::KeyPress
        && m_transparentTab->hexBox()->isChecked()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        const bool editingKey = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
                                || key->modifiers() & Qt::ControlModifier
                                || typed.isEmpty();
        const bool hexDigit = typed.size() == 1 && QStringLiteral("0123456789abcdefABCDEF").contains(typed[0]);
        if (!editingKey && !hexDigit)
            return true;
    }
    if (watched == m_log && event->type() == QEvent::KeyPress) {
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
    connect(m_session, &Session::logLine, this, log);
    connect(m_session, &Session::dialogueLine, this, log);
    connect(m_session, &Session::controlDialogueLine, this, log);
}

void MainWindow::releaseDevice()
{
    settings::setPort({selectedPortName(), m_parameterTab->baudBox()->currentText(),
                       m_parameterTab->formatBox()->currentText()});
    settings::setSendIntervalMs(m_transparentTab->intervalBox()->value());
    m_session->requestShutdown();
    m_session->channel().closeSerial();
    m_session->channel().disconnectTcp();
    m_commandWindow->hide();
    m_pollingWindow->hide();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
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
    m_rowEditor->hideEditors();
    const LoadOutcome outcome = m_session->files().load(path);
    applyLoadOutcome(outcome);
    if (!outcome.ok)
        showMessage(outcome.error);
    return outcome.ok;
}

void MainWindow::applyLoadOutcome(const LoadOutcome &outcome)
{
    m_tabs->setTabVisible(InterfacePage, m_session->interfaceListShown);
    if (!outcome.ok) {
        setWindowTitle(QString()); // nothing is loaded now
        return;
    }
    if (!outcome.title.isEmpty())
        setWindowTitle(programTitle() + QLatin1Char(' ') + outcome.title);
    // Filling the boxes does not reopen the port: only a user's pick does.
    auto setBoxText = [](QComboBox *box, const QString &text, int *lastIndex) {
        if (text.isEmpty())
            return;
        int i = box->findText(text);
        if (i < 0) {
            box->addItem(text);
            i = box->count() - 1;
        }
        box->setCurrentIndex(i);
        *lastIndex = i;
    };
    setBoxText(m_parameterTab->baudBox(), outcome.baudText, &m_baudIndex);
    setBoxText(m_parameterTab->formatBox(), outcome.formatText, &m_formatIndex);
    if (!outcome.stoppedAt.isEmpty())
        showMessage(outcome.stoppedAt); // the lists end early: say where and why
    if (!outcome.extensionError.isEmpty())
        showMessage(outcome.extensionError);
    if (outcome.applyTcp) {
        const bool tcp = !outcome.tcpIp.isEmpty();
        m_parameterTab->tcpGroup()->setVisible(tcp);
        m_controlTab->signalButton()->setVisible(!tcp);
        m_parameterTab->deviceIpEdit()->setText(outcome.tcpIp);
    }
}

void MainWindow::setCommandButtons(const QVector<ButtonEntry> &buttons)
{
    // Another device's commands must not stay sendable.
    QTableWidget *list = m_commandWindow->commandList();
    list->setRowCount(0);
    for (const ButtonEntry &b : buttons) {
        const int row = list->rowCount();
        list->insertRow(row);
        list->setItem(row, 0, new QTableWidgetItem(b.name));
        list->setItem(row, 1, new QTableWidgetItem(b.onClick));
        list->setItem(row, 2, new QTableWidgetItem(b.onReply));
    }
}

void MainWindow::chooseParameterFile()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("调入参数文件"), fileDialogFolder(),
        tr("参数文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    deviceAction([this, path] {
        ParameterFiles::rememberLastFile(QDir::toNativeSeparators(path));
        loadParameterFile(path);
    });
}

void MainWindow::restoreLastParameterFile()
{
    if (m_session->files().hasDocument())
        return;
    const QString path = ParameterFiles::lastFile();
    if (path.isEmpty())
        return;
    // A remembered file that no longer loads is passed over in silence.
    m_rowEditor->hideEditors();
    applyLoadOutcome(m_session->files().load(path));
}

void MainWindow::saveParameterFile()
{
    if (!m_session->files().hasDocument())
        return;
    QString path = QFileDialog::getSaveFileName(this, tr("保存参数文件"), fileDialogFolder(),
                                                tr("参数文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    QString error;
    // A save that fails must not pass for done: the user would think the
    // values safe.
    if (!m_session->files().save(path, &error))
        showMessage(error);
}

void MainWindow::showInputs(const IoSnapshot &snapshot)
{
    for (int n = 0; n < 8; ++n)
        m_rtuTab->gauge(n)->setValue(snapshot.analogue[n]);
    m_rtuTab->showGaugeLabels();
    for (int i = 0; i < 4; ++i)
        m_rtuTab->led(i)->setLit(snapshot.digitalIn[i] != 0x01);
    // A rocker that changes here sends its write request, like a click.
    for (int i = 0; i < 4; ++i)
        m_rtuTab->rocker(i)->setChecked(snapshot.digitalOut[i] == 0x01);
}

void MainWindow::exportReadings()
{
    if (m_rtuTab->trend()->readings().isEmpty()) {
        showMessage(tr("还没有读取到RTU数据"));
        return;
    }
    QString path = QFileDialog::getSaveFileName(
        this, tr("导出CSV"),
        QDir(fileDialogFolder()).filePath(QDateTime::currentDateTime().toString(QStringLiteral("'rtu-'yyyyMMdd-HHmmss'.csv'"))),
        tr("CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    exportReadingsTo(path);
}

bool MainWindow::exportReadingsTo(const QString &path)
{
    const QVector<RtuReading> &readings = m_rtuTab->trend()->readings();
    QString error;
    if (!rtucsv::write(path, readings, &error)) {
        showMessage(error);
        return false;
    }
    m_statusBar->setPanelText(3, tr("已导出 %n 条读数", nullptr, int(readings.size())));
    return true;
}

void MainWindow::captureTabs(const QString &dir)
{
    QDir().mkpath(dir);
    // Give the last-file loader its 100 ms, then drive every tab as a user
    // would and picture it.
    QTimer::singleShot(400, this, [this, dir] {
        auto grab = [this, dir](QWidget *widget, const QString &name) {
            QCoreApplication::processEvents();
            widget->grab().save(QDir(dir).filePath(name));
        };
        if (!m_session->channel().isSerialOpen())
            toggleSerialPort();
        m_session->parameters().readButton();
        m_parameterTab->list()->selectRow(m_session->mainList.findRow(QStringLiteral("0034")));
        grab(this, QStringLiteral("1-parameters.png"));

        m_tabs->setCurrentIndex(TransparentPage);
        m_transparentTab->hexBox()->setChecked(true);
        m_transparentTab->input()->setPlainText(QStringLiteral("01 03 00 00 00 18 45 C0"));
        m_transparentTab->sendButton()->click();
        QEventLoop pause;
        QTimer::singleShot(600, &pause, &QEventLoop::quit);
        pause.exec();
        grab(this, QStringLiteral("2-transparent.png"));

        m_tabs->setCurrentIndex(ControlPage);
        ControlConsole console(*m_session);
        console.readState();
        console.readSignal();
        console.readVersion();
        console.readImei();
        console.readClock();
        grab(this, QStringLiteral("3-control.png"));

        if (m_tabs->isTabVisible(InterfacePage)) {
            m_tabs->setCurrentIndex(InterfacePage);
            m_session->parameters().readInterfaceButton();
            grab(this, QStringLiteral("4-interface.png"));
        }

        m_tabs->setCurrentIndex(RtuPage);
        QEventLoop reading;
        connect(m_modbus, &ModbusIo::readFinished, &reading, &QEventLoop::quit);
        if (m_modbus->startRead())
            reading.exec();
        grab(this, QStringLiteral("5-rtu.png"));
        // Readings for the trend (the device's values drift).
        for (int i = 0; i < 40; ++i) {
            QEventLoop pause;
            QTimer::singleShot(250, &pause, &QEventLoop::quit);
            pause.exec();
            if (m_modbus->startRead())
                reading.exec();
        }
        m_rtuTab->findChild<QTabWidget *>()->setCurrentWidget(m_rtuTab->trend());
        m_rtuTab->trend()->spanBox()->setCurrentIndex(0);
        grab(this, QStringLiteral("8-trend.png"));
        m_rtuTab->findChild<QTabWidget *>()->setCurrentIndex(0);

        m_commandWindow->show();
        QTableWidget *commands = m_commandWindow->commandList();
        if (commands->rowCount() > 1)
            CommandRunner(*m_session).run(commands->item(1, 0)->text(), commands->item(1, 1)->text(),
                                          commands->item(1, 2)->text());
        grab(m_commandWindow, QStringLiteral("6-commands.png"));
        m_pollingWindow->show();
        grab(m_pollingWindow, QStringLiteral("7-polling.png"));
        QCoreApplication::quit();
    });
}
