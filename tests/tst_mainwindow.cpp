#include "app/Application.h"
#include "app/CommandWindow.h"
#include "app/MainWindow.h"
#include "app/TrafficView.h"
#include <QTableView>
#include "app/PanelStatusBar.h"
#include "app/PollingWindow.h"
#include "params/ParameterEdits.h"
#include "session/Session.h"

#include "ModbusPeer.h"
#include "PtyPair.h"
#include "SimBench.h"
#include "sim/DemoDevice.h"
#include <QProcess>
#include "rtu/ModbusIo.h"
#include "script/ScriptHost.h"
#include "sim/SimTransports.h"
#include "sim/SimulatedDevice.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QHeaderView>
#include <QSpinBox>
#include <QTableWidget>
#include "app/RowEditorController.h"
#include "app/Instruments.h"
#include "app/RtuTab.h"
#include "app/RtuTrend.h"
#include "app/AppSettings.h"
#include "rtu/ModbusFrames.h"
#include "params/ParameterIo.h"
#include "params/ParameterTable.h"
#include <QTemporaryDir>
#include <QtTest>

// Each test runs the window in a fresh working directory that holds the
// sample device's script.js, as a user's device folder would.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initApplication(); }
    void init();
    void cleanup();
    void shell();
    void menu();
    void accessCodes_data();
    void accessCodes();
    void opensAndClosesTypedPort();
    void missingScriptIsReported();
    void pickOnlyBoxes_data();
    void pickOnlyBoxes();
    void restoresLastFileAtStart();
    void editsRowsInPlace();
    void doubleClickComposesPollingParameter_data();
    void doubleClickComposesPollingParameter();
    void readsEditsAndWritesAgainstDevice();
    void consolesHaveTheirControls();
    void transparentSendEchoesAndClears();
    void rtuPanelReadsAndFollowsOutputs();
    void demoFolderKeepsUserEdits();
    void demoDeviceIsFirstAndAnswers();
    void helpAndVersionNeedNoDisplay();
    void demoProgramOwnsNoOtherProcess();
    void lostPortShowsClosed();
    void laterActivationKeepsThePortOpen();
    void batchWriteFollowsTheShownList();
    void longDeviceValueIsNeverCut();
    void unreadableFileLeavesNothingLoaded();
    void foreignFileIsRefusedAndNeverWritten();
    void screenshotsNeedTheSimulatedDevice();
    void rtuWithoutChannelSaysSo();
    void gaugeLabelsSayWhatIsNoNumber_data();
    void gaugeLabelsSayWhatIsNoNumber();
    void rtuPanelAgainstRealSlave_data();
    void rtuPanelAgainstRealSlave();
    void secondFileReplacesTheCommands();
    void windowSaysWhatDidNotHappen();
    void refusedValuesAreNeverSent_data();
    void refusedValuesAreNeverSent();
    void onlyRealEditsMarkRows();
    void loadOnTheInterfaceTabKeepsItServed();
    void actionsSayWhatTheyDid();
    void statusPanelsStayPut();
    void loadOnTheRtuPanelThenReadTheMainList();
    void pendingEditsAskBeforeTheyGo_data();
    void pendingEditsAskBeforeTheyGo();
    void cancelFreesTheWindow();

private:
    MainWindow *makeWindow();
    // A window on the sample device's files with its port open and idle;
    // null when it did not get there.
    MainWindow *windowOnSampleDevice(SampleDevice &sample);
    // Types `path` into the port box and clicks the open button.
    static void openPort(MainWindow &w, const QString &path);
    QTemporaryDir *m_dir = nullptr;
    QString m_oldDir;
};

void TestMainWindow::init()
{
    m_dir = new QTemporaryDir;
    m_oldDir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    const QString examples = QStringLiteral(DTU_EXAMPLES);
    QVERIFY(QFile::copy(examples + "/script.js", m_dir->filePath("script.js")));
}

void TestMainWindow::cleanup()
{
    QDir::setCurrent(m_oldDir);
    delete m_dir;
    m_dir = nullptr;
}

MainWindow *TestMainWindow::makeWindow()
{
    auto *w = new MainWindow;
    w->show();
    if (!QTest::qWaitForWindowActive(w))
        w->activateWindow();
    return w;
}

void TestMainWindow::openPort(MainWindow &w, const QString &path)
{
    w.findChild<QComboBox *>("ComboBoxPort")->setEditText(path);
    QTest::mouseClick(w.findChild<QPushButton *>("ButtonOpenPort"), Qt::LeftButton);
}

void TestMainWindow::shell()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    QCOMPARE(programTitle(), QStringLiteral("参数配置程序"));
    QCOMPARE(w->windowTitle(), programTitle()); // nothing loaded: the program's own title
    QVERIFY(w->scriptLoadError().isEmpty());

    QTabWidget *tabs = w->tabs();
    const QStringList captions{QStringLiteral("   通信参数设置   "), QStringLiteral("  透明传输测试  "),
                               QStringLiteral("控制模式测试"), QStringLiteral("   接口参数设置   "),
                               QStringLiteral("RTU数据可视化")};
    QCOMPARE(tabs->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(tabs->tabText(i), captions[i]);
    QCOMPARE(tabs->tabPosition(), QTabWidget::South);
    QVERIFY(!tabs->isTabVisible(MainWindow::InterfacePage));
    for (int i : {0, 1, 2, 4})
        QVERIFY(tabs->isTabVisible(i));

    auto *bar = w->findChild<PanelStatusBar *>("StatusBar1");
    QVERIFY(bar);
    QCOMPARE(bar->panelCount(), 4);
    QCOMPARE(bar->panelText(0), QStringLiteral("串口状态"));
    QCOMPARE(bar->panelText(1), QStringLiteral("串口未打开"));
    QCOMPARE(bar->panelText(2), QStringLiteral("操作结果"));
    QCOMPARE(bar->panelText(3), QString());

    QVERIFY(w->findChild<TrafficView *>("Memo1"));
    QVERIFY(!w->findChild<QLineEdit *>("EditAccessCode")->isVisible());
    QCOMPARE(w->findChild<QPushButton *>("btRead")->text(), QStringLiteral("读取"));
    QCOMPARE(w->findChild<QPushButton *>("btWrite")->text(), QStringLiteral("设置"));
    QCOMPARE(w->findChild<QPushButton *>("ButtonOpenPort")->text(), QStringLiteral("打开串口"));
    QVERIFY(!w->findChild<QWidget *>("GroupBoxTcp")->isVisible());
    QCOMPARE(w->findChild<QComboBox *>("ComboBoxBaud")->currentText(), QStringLiteral("57600"));
    QCOMPARE(w->findChild<QComboBox *>("ComboBoxFormat")->currentText(), QStringLiteral("8N1"));

    QVERIFY(!w->commandWindow()->isVisible());
    QCOMPARE(w->commandWindow()->windowTitle(), QStringLiteral("命令执行窗口"));
    QVERIFY(!w->pollingWindow()->isVisible());
    QCOMPARE(w->pollingWindow()->windowTitle(), QStringLiteral("轮询配置窗口"));

    // The pump runs once the window is active; closing asks any wait to end.
    QVERIFY(w->session()->pump().isRunning());
    w->close();
    QVERIFY(w->session()->state().shutdownRequested);
}

void TestMainWindow::menu()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    QStringList top;
    for (QAction *a : w->menuBar()->actions())
        top << a->text();
    QCOMPARE(top, (QStringList{QStringLiteral("恢复出厂默认设置"), QStringLiteral("复位设备"),
                               QStringLiteral("文件操作"), QStringLiteral("其他操作"),
                               QStringLiteral("自动获取参数"), QStringLiteral("工具")}));
    auto *files = w->findChild<QMenu *>("MenuFiles");
    QStringList fileItems;
    for (QAction *a : files->actions())
        fileItems << a->text();
    QCOMPARE(fileItems, (QStringList{QStringLiteral("调入参数文件"), QStringLiteral("保存参数文件"),
                                     QStringLiteral("批量写参数"), QStringLiteral("批量写参数后读回校验"), QString(),
                                     QStringLiteral("与设备比较"), QStringLiteral("与参数文件比较...")}));
    w->findChild<QAction *>("N2")->trigger();
    QVERIFY(w->commandWindow()->isVisible());
}

void TestMainWindow::accessCodes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("fieldVisible");
    QTest::newRow("first code") << "kerbolitan" << 2 << false;
    QTest::newRow("second code") << "mavro" << 1 << false;
    QTest::newRow("wrong code") << "Mavro" << 0 << true;
    QTest::newRow("prefix only") << "kerbo" << 0 << true;
}

void TestMainWindow::accessCodes()
{
    QFETCH(QString, typed);
    QFETCH(int, level);
    QFETCH(bool, fieldVisible);
    std::unique_ptr<MainWindow> w(makeWindow());
    auto *memo = w->findChild<TrafficView *>("Memo1");
    auto *field = w->findChild<QLineEdit *>("EditAccessCode");
    memo->lines()->setFocus();
    QTest::keyClick(memo->lines(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(field->isVisible());
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->text(), QString());
    QCOMPARE(field->isVisible(), fieldVisible);
    QCOMPARE(int(w->session()->state().accessLevel), level);
    QCOMPARE(w->session()->state().accessCodeAccepted, level > 0);
    // Esc leaves the field, keeping nothing typed.
    QTest::keyClick(memo->lines(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "kerb");
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    QCOMPARE(field->text(), QString());
}

void TestMainWindow::opensAndClosesTypedPort()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    std::unique_ptr<MainWindow> w(makeWindow());
    auto *port = w->findChild<QComboBox *>("ComboBoxPort");
    auto *button = w->findChild<QPushButton *>("ButtonOpenPort");
    auto *bar = w->findChild<PanelStatusBar *>("StatusBar1");
    port->setEditText(pty.slavePath());

    auto *counters = w->findChild<PanelStatusBar *>("StatusBarCounters");
    QCOMPARE(counters->panelText(0), QString());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(w->session()->channel().isSerialOpen());
    QCOMPARE(bar->panelText(1), pty.slavePath() + QStringLiteral("打开成功,BaudRate=57600,参数=8N1"));
    QCOMPARE(button->text(), QStringLiteral("关闭串口"));
    QCOMPARE(int(w->session()->state().accessLevel), 1);
    // The transparent test's counters show from the opening, before any byte.
    QTRY_COMPARE(counters->panelText(0), QStringLiteral("收：0字节，发:0字节"));

    // Unsolicited bytes reach the transparent-test dialogue and the log.
    pty.write("hi");
    auto *dialogue = w->findChild<TrafficView *>("MemoTransparentDialogue");
    QTRY_VERIFY(dialogue->toPlainText().endsWith(QStringLiteral("收到数据 ：hi")));
    QTRY_VERIFY(w->findChild<TrafficView *>("Memo1")->toPlainText().contains(QStringLiteral("上行：68 69 ")));
    QTRY_COMPARE(counters->panelText(0), QStringLiteral("收：2字节，发:0字节"));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!w->session()->channel().isSerialOpen());
    QCOMPARE(bar->panelText(1), QStringLiteral("串口未打开"));
    QCOMPARE(button->text(), QStringLiteral("打开串口"));

    // Picking another format while open closes the port.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(w->session()->channel().isSerialOpen());
    auto *format = w->findChild<QComboBox *>("ComboBoxFormat");
    format->setCurrentIndex(6);
    emit format->activated(6);
    QVERIFY(!w->session()->channel().isSerialOpen());
    QCOMPARE(button->text(), QStringLiteral("打开串口"));
}

void TestMainWindow::missingScriptIsReported()
{
    QFile::remove("script.js");
    std::unique_ptr<MainWindow> w(makeWindow());
    QVERIFY(w->scriptLoadError().contains("script.js"));
    QTRY_VERIFY(w->findChild<QMessageBox *>("MessageBox"));
    QVERIFY(w->findChild<QMessageBox *>("MessageBox")->text().contains("script.js"));
    // The window is complete and usable without the script.
    QCOMPARE(w->tabs()->count(), 5);
    QVERIFY(w->session()->pump().isRunning());
}

void TestMainWindow::pickOnlyBoxes_data()
{
    QTest::addColumn<QString>("box");
    for (const char *name : {"ComboBoxBaud", "ComboBoxFormat", "ComboBoxRepeat", "ComboBoxDtuState"})
        QTest::newRow(name) << name;
}

void TestMainWindow::pickOnlyBoxes()
{
    QFETCH(QString, box);
    std::unique_ptr<MainWindow> w(makeWindow());
    auto *combo = w->findChild<QComboBox *>(box);
    QVERIFY(combo);
    combo->setCurrentIndex(1);
    // Typing never picks an entry...
    QTest::keyClicks(combo, "1");
    QTest::keyClicks(combo, "0");
    QCOMPARE(combo->currentIndex(), 1);
    // ...the keys that move through the list still do.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), 2);
    QTest::keyClick(combo, Qt::Key_Home);
    QCOMPARE(combo->currentIndex(), 0);
    QTest::keyClick(combo, Qt::Key_End);
    QCOMPARE(combo->currentIndex(), combo->count() - 1);
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(combo->currentIndex(), combo->count() - 2);
    QTest::keyClick(combo, Qt::Key_F4);
    QTRY_VERIFY(combo->view()->isVisible());
    combo->hidePopup();
}

namespace {

// Puts the sample device into the working directory and names it in
// lastfile.log, as a previous run would have left it.
void rememberSampleDevice(const QTemporaryDir &dir)
{
    const QString examples = QStringLiteral(DTU_EXAMPLES);
    for (const char *name : {"wl260.txt", "wl260-io.txt"})
        QVERIFY(QFile::copy(examples + '/' + name, dir.filePath(name)));
    QFile log(dir.filePath("lastfile.log"));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(dir.filePath("wl260.txt").toLocal8Bit());
}

void clickRow(QTableView *view, const QString &number)
{
    auto *model = static_cast<ParameterTable *>(view->model());
    const int row = model->findRow(number);
    QVERIFY(row >= 0);
    const QRect cell = view->visualRect(model->index(row, ParameterTable::Name));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

void TestMainWindow::restoresLastFileAtStart()
{
    rememberSampleDevice(*m_dir);
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    QCOMPARE(w->windowTitle(), QStringLiteral("参数配置程序 WL-260 演示终端"));
    QVERIFY(w->tabs()->isTabVisible(MainWindow::InterfacePage));
    // The pictures of the window: the tab's icon, the interface banner.
    QVERIFY(!w->tabs()->tabIcon(MainWindow::InterfacePage).isNull());
    w->tabs()->setCurrentIndex(MainWindow::InterfacePage);
    auto *banner = w->findChild<QLabel *>("Image4");
    QTRY_VERIFY(!banner->pixmap().isNull());
    QCOMPARE(banner->height(), 89);
    w->tabs()->setCurrentIndex(MainWindow::ParameterPage);
    QCOMPARE(w->commandWindow()->commandList()->rowCount(), 3);
    // Shown, the command window has room for every name.
    w->commandWindow()->show();
    QTableWidget *commands = w->commandWindow()->commandList();
    QTRY_VERIFY(commands->isVisible());
    for (int row = 0; row < commands->rowCount(); ++row) {
        const QString name = commands->item(row, 0)->text();
        QVERIFY2(commands->fontMetrics().horizontalAdvance(name) < commands->columnWidth(0), qPrintable(name));
        QVERIFY(commands->horizontalHeader()->sectionViewportPosition(0) + commands->columnWidth(0)
                <= commands->viewport()->width());
    }
    w->commandWindow()->hide();
    QVERIFY(!w->findChild<QPushButton *>("ButtonSignal")->isHidden());
    QVERIFY(w->findChild<QWidget *>("GroupBoxTcp")->isHidden());
    auto *list = w->findChild<QTableView *>("ListView1");
    QVERIFY(list->isColumnHidden(ParameterTable::HexValue));
    QCOMPARE(list->columnWidth(ParameterTable::Name), 210);
}

void TestMainWindow::editsRowsInPlace()
{
    rememberSampleDevice(*m_dir);
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    auto *list = w->findChild<QTableView *>("ListView1");
    auto *combo = w->findChild<QComboBox *>("GComboBox");
    auto *edit = w->findChild<QLineEdit *>("GEdit");

    clickRow(list, "0036"); // value list: UDP / TCP, value 01
    QVERIFY(combo->isVisible());
    QVERIFY(!edit->isVisible());
    QCOMPARE(combo->currentText(), QStringLiteral("TCP"));
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    ParameterTable &main = w->session()->lists().main;
    QCOMPARE(main.row(main.findRow("0036")).hexValue, QStringLiteral("HEX:00"));
    QVERIFY(w->session()->lists().isPending(w->session()->lists().main, "0036"));

    clickRow(list, "0032"); // Length 5, digits only
    QVERIFY(edit->isVisible());
    QVERIFY(edit->hasFocus()); // one click: the keys go to the editor, not to the list
    QCOMPARE(edit->text(), QStringLiteral("8080"));
    edit->selectAll();
    QTest::keyClicks(edit, "12a3b4567");
    QCOMPARE(edit->text(), QStringLiteral("12345"));
    QCOMPARE(main.row(main.findRow("0032")).hexValue, QStringLiteral("HEX:3039"));
    QVERIFY(main.data(main.index(main.findRow("0032"), 1), ParameterTable::IsPendingRole).toBool());
    QVERIFY(!main.data(main.index(main.findRow("0031"), 1), ParameterTable::IsPendingRole).toBool());

    clickRow(list, "0091"); // locked below the first access code
    QVERIFY(!edit->isVisible() && !combo->isVisible());

    // Moving the selection with the keyboard moves the editor along.
    list->selectRow(main.findRow("0034"));
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("240"));
    QCOMPARE(edit->geometry(), list->visualRect(main.index(main.findRow("0034"), ParameterTable::ValueText)));

    // Leaving the tab with pending edits asks; Cancel keeps them pending,
    // also when the first tab comes back, and the same edits are not asked
    // about again.
    int asked = 0;
    auto cancelQuestion = [&asked] {
        QTimer::singleShot(0, [&asked] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(top); box && box->text().contains(QStringLiteral("需要写入"))) {
                    ++asked;
                    box->button(QMessageBox::Cancel)->click();
                }
        });
    };
    cancelQuestion();
    w->tabs()->setCurrentIndex(MainWindow::TransparentPage);
    QVERIFY(w->session()->lists().isPending(w->session()->lists().main, "0032"));
    w->tabs()->setCurrentIndex(MainWindow::ParameterPage);
    QTest::qWait(50);
    QCOMPARE(asked, 1);
    QVERIFY(w->session()->lists().isPending(w->session()->lists().main, "0032"));
    QVERIFY(main.data(main.index(main.findRow("0032"), 1), ParameterTable::IsPendingRole).toBool());
}

void TestMainWindow::doubleClickComposesPollingParameter_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("on the name") << int(ParameterTable::Name);
    QTest::newRow("on the value") << int(ParameterTable::ValueText);
}

// A double-click anywhere on the polling row opens the polling window. The
// click goes to whatever lies at that point: over the value cell that is
// the row's open editor.
void TestMainWindow::doubleClickComposesPollingParameter()
{
    QFETCH(int, column);
    rememberSampleDevice(*m_dir);
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    auto *list = w->findChild<QTableView *>("ListView1");
    clickRow(list, "0064");
    bool opened = false;
    QTimer::singleShot(0, [&w, &opened] {
        PollingWindow *polling = w->pollingWindow();
        opened = polling->isVisible();
        polling->findChild<QCheckBox *>("CheckBoxString1")->setChecked(true);
        polling->findChild<QLineEdit *>("EditString1")->setText("01030000000A");
        polling->findChild<QCheckBox *>("CheckBoxCrc1")->setChecked(true);
        polling->findChild<QPushButton *>("ButtonPollingOk")->click();
    });
    ParameterTable &main = w->session()->lists().main;
    const int row = main.findRow("0064");
    const QPoint point = list->visualRect(main.index(row, column)).center();
    QWidget *target = list->viewport()->childAt(point);
    QCOMPARE(target == w->findChild<QLineEdit *>("GEdit"), column == ParameterTable::ValueText);
    if (!target)
        target = list->viewport();
    QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(list->viewport(), point));
    const QString text = QStringLiteral("@C=01030000000AV1@D=1S");
    QTRY_COMPARE(main.row(row).valueText, text);
    QVERIFY(opened);
    QCOMPARE(main.row(row).hexValue, QStringLiteral("HEX:") + QString::fromLatin1(text.toLatin1().toHex().toUpper()));
    QVERIFY(w->session()->lists().isPending(w->session()->lists().main, "0064"));
    // The window keeps its rows for the next opening.
    QCOMPARE(w->pollingWindow()->findChild<QLineEdit *>("EditString1")->text(), QStringLiteral("01030000000A"));
}

void TestMainWindow::readsEditsAndWritesAgainstDevice()
{
    rememberSampleDevice(*m_dir);
    SampleDevice sample;
    QVERIFY(sample.isReady());
    SimulatedDevice &device = sample.device;
    QStringList &frames = sample.frames;
    device.addParameter(false, 0x0034, QByteArray::fromHex("003C"));

    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    openPort(*w, sample.devicePath());
    QVERIFY(w->session()->channel().isSerialOpen());

    QTest::mouseClick(w->findChild<QPushButton *>("btRead"), Qt::LeftButton);
    ParameterTable &main = w->session()->lists().main;
    QCOMPARE(main.rowValueText("0034"), QStringLiteral("60"));
    QCOMPARE(w->findChild<PanelStatusBar *>("StatusBar1")->panelText(3), QStringLiteral("[参数读取完毕]"));

    auto *list = w->findChild<QTableView *>("ListView1");
    clickRow(list, "0034");
    auto *edit = w->findChild<QLineEdit *>("GEdit");
    QCOMPARE(edit->text(), QStringLiteral("60"));
    edit->selectAll();
    QTest::keyClicks(edit, "300");
    QVERIFY(main.data(main.index(main.findRow("0034"), 1), ParameterTable::IsPendingRole).toBool());
    QTest::mouseClick(w->findChild<QPushButton *>("btWrite"), Qt::LeftButton);
    QCOMPARE(device.mainSet().value(0x0034).value, QByteArray::fromHex("012C"));
    QVERIFY(w->session()->lists().pending().isEmpty());
    QVERIFY(w->findChild<TrafficView *>("Memo1")->toPlainText().contains(QStringLiteral("设置参数：心跳包时间间隔=300")));

    // The interface tab makes the device serve channel 0, the first tab
    // switches it back.
    frames.clear();
    w->tabs()->setCurrentIndex(MainWindow::InterfacePage);
    QCOMPARE(device.channel(), 0);
    QTest::mouseClick(w->findChild<QPushButton *>("Button16"), Qt::LeftButton);
    QCOMPARE(w->session()->lists().interface.rowValueText("0081"), QStringLiteral("1000"));
    w->tabs()->setCurrentIndex(MainWindow::RtuPage);
    QCOMPARE(device.channel(), 0); // the I/O panel leaves the channel alone
    w->tabs()->setCurrentIndex(MainWindow::ParameterPage);
    QCOMPARE(device.channel(), 1);
    QCOMPARE(frames, (QStringList{"E050", "E001", "E050"}));

    // Opened again on the interface tab, the device is told that list, once.
    w->tabs()->setCurrentIndex(MainWindow::InterfacePage);
    QTRY_COMPARE(device.channel(), 0);
    auto *button = w->findChild<QPushButton *>("ButtonOpenPort");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!w->session()->channel().isSerialOpen());
    frames.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(w->session()->channel().isSerialOpen());
    QTRY_VERIFY(!w->session()->operations().isBusy());
    QCOMPARE(frames, QStringList{"E050"});
    QCOMPARE(device.channel(), 0);
}

void TestMainWindow::consolesHaveTheirControls()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    QStringList captions;
    for (QAbstractButton *b : w->findChild<QWidget *>("TabSheet3")->findChildren<QAbstractButton *>())
        captions << b->text();
    for (const char *c : {"读DTU状态", "设置DTU状态", "读取设备时钟", "设置设备时钟", "查询DTU版本/IMEI", "读取信号强度"})
        QVERIFY2(captions.contains(QString::fromUtf8(c)), c);
    auto *states = w->findChild<QComboBox *>("ComboBoxDtuState");
    QCOMPARE(states->currentIndex(), -1);
    QCOMPARE(states->count(), 3);
    auto *repeat = w->findChild<QComboBox *>("ComboBoxRepeat");
    QCOMPARE(repeat->currentText(), QStringLiteral("1"));
    QCOMPARE(repeat->itemText(5), QStringLiteral("10000"));
    auto *hex = w->findChild<QCheckBox *>("CheckBoxHex");
    QCOMPARE(hex->text(), QStringLiteral(" 显示十六进制值     "));
    hex->setChecked(true);
    QCOMPARE(w->findChild<QGroupBox *>("GroupBoxInput")->title(), QStringLiteral("文字输入窗口[HEX模式]"));
    // Setting a state with nothing chosen asks for one and sends nothing.
    w->findChild<QPushButton *>("ButtonSetState")->click();
    QTRY_VERIFY(w->findChild<QMessageBox *>("MessageBox"));
    QCOMPARE(w->findChild<QMessageBox *>("MessageBox")->text(), QStringLiteral("请选择一个状态!"));
}

void TestMainWindow::transparentSendEchoesAndClears()
{
    PtyPair pty;
    std::unique_ptr<MainWindow> w(makeWindow());
    w->findChild<QComboBox *>("ComboBoxPort")->setEditText(pty.slavePath());
    QTest::mouseClick(w->findChild<QPushButton *>("ButtonOpenPort"), Qt::LeftButton);
    w->tabs()->setCurrentIndex(MainWindow::TransparentPage);
    auto *input = w->findChild<QPlainTextEdit *>("MemoTransparentInput");
    auto *hex = w->findChild<QCheckBox *>("CheckBoxHex");
    hex->setChecked(true);
    input->setFocus();
    QTest::keyClicks(input, "01 03 zz 00 00 00 0A"); // spaces and letters refused while typing
    QCOMPARE(input->toPlainText(), QStringLiteral("01030000000A"));
    w->findChild<QCheckBox *>("CheckBoxModbusCrc")->click();
    const QString withCrc = QStringLiteral("01030000000AC5CD");
    QCOMPARE(input->toPlainText(), withCrc);
    w->findChild<QPushButton *>("ButtonSendData")->click();
    QCOMPARE(pty.read(8).toHex().toUpper(), withCrc.toLatin1());
    QVERIFY(input->toPlainText().isEmpty());
    auto *dialogue = w->findChild<TrafficView *>("MemoTransparentDialogue");
    QVERIFY(dialogue->toPlainText().contains(QStringLiteral("发送数据：{01 03 00 00 00 0A C5 CD }")));
    QVERIFY(dialogue->toPlainText().endsWith(QStringLiteral("[1次]")));
}

void TestMainWindow::rtuPanelReadsAndFollowsOutputs()
{
    ScriptHost deviceScript;
    SimulatedDevice device;
    QString error;
    QVERIFY(deviceScript.loadScriptFile("script.js", &error));
    QVERIFY(device.useScript(deviceScript, &error));
    PtyEndpoint endpoint(&device);
    QVERIFY(endpoint.open(QString(), &error));
    std::unique_ptr<MainWindow> w(makeWindow());
    auto *rtu = w->findChild<RtuTab *>("TabSheet6");
    QCOMPARE(rtu->gauge(0)->caption(), QStringLiteral("AIN0 "));
    QCOMPARE(rtu->gauge(7)->caption(), QStringLiteral("AIN7"));
    QCOMPARE(rtu->valueLabel(0)->text(), QStringLiteral("0.0    "));
    QCOMPARE(rtu->led(0)->caption(), QStringLiteral("DI0 "));
    QCOMPARE(rtu->rocker(3)->text(), QStringLiteral("DO4"));
    QVERIFY(!rtu->led(0)->isLit() && !rtu->rocker(0)->isChecked());

    // The slave address: a number is taken, letters are not.
    rtu->slaveEdit()->setText("7");
    rtu->applySlaveButton()->click();
    QCOMPARE(w->session()->state().slaveAddress, 7);
    rtu->slaveEdit()->setText("abc");
    rtu->applySlaveButton()->click();
    QCOMPARE(w->session()->state().slaveAddress, 7);
    rtu->slaveEdit()->setText("1");
    rtu->applySlaveButton()->click();

    w->findChild<QComboBox *>("ComboBoxPort")->setEditText(endpoint.devicePath());
    QTest::mouseClick(w->findChild<QPushButton *>("ButtonOpenPort"), Qt::LeftButton);
    w->tabs()->setCurrentIndex(MainWindow::RtuPage);
    // The device reports DO3 on: the rocker follows, and the read writes
    // nothing.
    QVERIFY(QMetaObject::invokeMethod(&device, [&device] { device.feed(modbusframe::writeRequest(1, 3, true), nullptr); }));
    auto *memo = w->findChild<TrafficView *>("Memo1");
    memo->log()->clear();
    rtu->readButton()->click();
    QTRY_VERIFY2(memo->toPlainText().contains("DO4="), qPrintable(memo->toPlainText()));
    QCOMPARE(rtu->gauge(7)->value(), 20.0); // 21.5 stops at the end of the scale
    QCOMPARE(rtu->valueLabel(7)->text(), QStringLiteral("20.00"));
    QVERIFY(memo->toPlainText().contains("AI7=21.500"));
    QVERIFY(rtu->rocker(2)->isChecked());
    QVERIFY(rtu->rocker(2)->toolTip().contains(QStringLiteral("DO3=01")));
    QTRY_VERIFY(!w->session()->operations().isBusy());
    QVERIFY(!memo->toPlainText().contains(QStringLiteral(" 发送：0110")));

    // The range rescales the gauges; a value past the scale is marked.
    QVERIFY(rtu->gauge(7)->isOutOfRange());
    const double ain0 = rtu->gauge(0)->value(); // between 2 and 18 on this device
    QVERIFY(!rtu->gauge(0)->isOutOfRange());
    for (const auto &[range, top] : {std::pair{"0-5V", 5.0}, std::pair{"0-10V", 10.0}, std::pair{"0-20V", 20.0},
                                     std::pair{"0-20mA", 20.0}}) {
        rtu->rangeBox()->setCurrentText(range);
        QCOMPARE(rtu->gauge(7)->maximum(), top);
        QCOMPARE(rtu->gauge(7)->value(), top);
        QCOMPARE(rtu->valueLabel(7)->text(), QString::asprintf("%.2f", top));
        QVERIFY(rtu->gauge(7)->isOutOfRange());
        QCOMPARE(rtu->gauge(0)->value(), std::min(ain0, top));
        QCOMPARE(rtu->gauge(0)->isOutOfRange(), ain0 > top);
        QCOMPARE(rtu->valueLabel(0)->text(), QString::asprintf("%.2f", std::min(ain0, top)));
    }

    // Auto read runs while the port is open and stops when it closes.
    rtu->autoReadBox()->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().count(QStringLiteral(" 发送：01030000001845C0")) >= 3, 5000);
    // A click during an automatic read waits for it to end.
    QTest::mouseClick(w->findChild<QPushButton *>("ButtonOpenPort"), Qt::LeftButton);
    QTRY_VERIFY(!w->session()->channel().isSerialOpen());
    QTest::qWait(100);
    const int reads = memo->toPlainText().count(QStringLiteral(" 发送：01030000001845C0"));
    QTest::qWait(1200);
    QCOMPARE(memo->toPlainText().count(QStringLiteral(" 发送：01030000001845C0")), reads);

    // Every block read is on the trend, as the log lines show it.
    const QVector<RtuReading> &readings = rtu->trend()->readings();
    QCOMPARE(readings.size(), qsizetype(memo->toPlainText().count(QStringLiteral("AI0="))));
    QCOMPARE(rtu->trend()->plottedPoints(), int(readings.size()));
    for (const RtuReading &r : readings) {
        QCOMPARE(r.values.analogue[7], 21.5f);
        QCOMPARE(r.values.digitalOut[2], quint8(1));
    }
    // "导出CSV": a row per reading, with the values the log lines show.
    const QString csv = m_dir->filePath("readings.csv");
    QVERIFY(w->exportReadingsTo(csv));
    QFile exported(csv);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(exported.readAll()).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), readings.size() + 1);
    const QStringList logged = memo->toPlainText().split('\n').filter(QRegularExpression("^AI0="));
    for (int i = 1; i < rows.size(); ++i) {
        QCOMPARE(rows[i].split(',').value(1), logged[i - 1].mid(4).trimmed());
        QCOMPARE(rows[i].split(',').value(8), QStringLiteral("21.500"));
    }
}

void TestMainWindow::demoFolderKeepsUserEdits()
{
    const QString folder = m_dir->filePath("demo");
    QString error;
    QVERIFY2(DemoDevice::prepareFolder(QStringLiteral(DTU_EXAMPLES), folder, &error), qPrintable(error));
    for (const char *name : {"script.js", "wl260.txt", "wl260-io.txt", "lastfile.log"})
        QVERIFY2(QFile::exists(QDir(folder).filePath(name)), name);
    QFile edited(QDir(folder).filePath("wl260.txt"));
    QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("{}");
    edited.close();
    QVERIFY(DemoDevice::prepareFolder(QStringLiteral(DTU_EXAMPLES), folder, &error));
    QVERIFY(edited.open(QIODevice::ReadOnly));
    QCOMPARE(edited.readAll(), QByteArray("{}"));
    QVERIFY(!DemoDevice::prepareFolder(m_dir->filePath("nowhere"), folder, &error));
    QVERIFY(error.contains("nowhere"));
}

void TestMainWindow::demoDeviceIsFirstAndAnswers()
{
    const QString folder = m_dir->filePath("demo");
    QString error;
    QVERIFY(DemoDevice::prepareFolder(QStringLiteral(DTU_EXAMPLES), folder, &error));
    DemoDevice demo;
    QVERIFY2(demo.start(folder, &error), qPrintable(error));
    QDir::setCurrent(folder);
    std::unique_ptr<MainWindow> w(new MainWindow);
    w->addSimulatedPort(demo.devicePath());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *port = w->findChild<QComboBox *>("ComboBoxPort");
    QCOMPARE(port->currentIndex(), 0);
    QCOMPARE(port->itemText(0), demo.devicePath() + QStringLiteral(" (模拟设备)"));
    QTRY_VERIFY(w->session()->lists().main.size() > 0); // the sample file, through lastfile.log
    QTest::mouseClick(w->findChild<QPushButton *>("ButtonOpenPort"), Qt::LeftButton);
    QVERIFY(w->session()->channel().isSerialOpen());
    QCOMPARE(w->findChild<PanelStatusBar *>("StatusBar1")->panelText(1),
             demo.devicePath() + QStringLiteral("打开成功,BaudRate=57600,参数=8N1"));
    ParameterTable &main = w->session()->lists().main;
    for (int i = 0; i < main.size(); ++i)
        main.setValueText(i, QString());
    QTest::mouseClick(w->findChild<QPushButton *>("btRead"), Qt::LeftButton);
    QCOMPARE(main.rowValueText("0034"), QStringLiteral("240"));
    QCOMPARE(main.rowValueText("0030"), QStringLiteral("透明传输"));
}

void TestMainWindow::helpAndVersionNeedNoDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    for (const char *arg : {"--help", "--version"}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(DTUCONF_PATH), {QString::fromLatin1(arg)});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("dtuconf"));
    }
    // Without a display the window says what is missing and what to do,
    // not Qt's advice to reinstall.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(DTUCONF_PATH), {"--demo"});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 1);
    const QString said = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(said.contains("no display found") && said.contains("xvfb-run") && !said.contains("Reinstalling"),
             qPrintable(said));
}

void TestMainWindow::demoProgramOwnsNoOtherProcess()
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(DTUCONF_PATH), {"--demo", "--demo-folder", m_dir->filePath("demo")});
    QVERIFY(p.waitForStarted());
    const QString fds = QStringLiteral("/proc/%1/fd").arg(p.processId());
    // The simulated device is a pseudo-terminal of the program itself.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget() == QLatin1String("/dev/ptmx"))
                return true;
        return false;
    }(), 10000);
    QProcess children;
    children.start("pgrep", {"-P", QString::number(p.processId())});
    children.waitForFinished();
    QCOMPARE(children.readAllStandardOutput(), QByteArray());
    p.terminate();
    QVERIFY(p.waitForFinished(5000));
}

void TestMainWindow::lostPortShowsClosed()
{
    auto *pty = new PtyPair;
    std::unique_ptr<MainWindow> w(makeWindow());
    auto *button = w->findChild<QPushButton *>("ButtonOpenPort");
    w->findChild<QComboBox *>("ComboBoxPort")->setEditText(pty->slavePath());
    button->click();
    QCOMPARE(button->text(), QStringLiteral("关闭串口"));
    delete pty; // the adapter is pulled out
    QTRY_VERIFY_WITH_TIMEOUT(!w->session()->channel().isSerialOpen(), 3000);
    QCOMPARE(button->text(), QStringLiteral("打开串口"));
    QCOMPARE(w->findChild<PanelStatusBar *>("StatusBar1")->panelText(1), QStringLiteral("串口未打开"));
    QCOMPARE(w->findChild<QWidget *>("GroupBoxSerial")->palette().color(QPalette::Window), QColor(172, 196, 213));
}

void TestMainWindow::laterActivationKeepsThePortOpen()
{
    // On a display that activates a window only when it is first clicked,
    // the activation arrives after the first "打开串口" has begun.
    PtyPair pty;
    std::unique_ptr<MainWindow> w(new MainWindow);
    w->findChild<QComboBox *>("ComboBoxPort")->setEditText(pty.slavePath());
    w->show();
    w->findChild<QPushButton *>("ButtonOpenPort")->click();
    QVERIFY(w->session()->channel().isSerialOpen());
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w.get(), &activate);
    QTest::qWait(50);
    QVERIFY(w->session()->channel().isSerialOpen());
    QCOMPARE(w->findChild<QPushButton *>("ButtonOpenPort")->text(), QStringLiteral("关闭串口"));
}

void TestMainWindow::batchWriteFollowsTheShownList()
{
    rememberSampleDevice(*m_dir);
    SampleDevice sample;
    QVERIFY(sample.isReady());
    SimulatedDevice &device = sample.device;
    QStringList &frames = sample.frames;
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    w->session()->protocol().timeouts.continuationPolls = 3;
    w->findChild<QComboBox *>("ComboBoxPort")->setEditText(sample.devicePath());
    w->findChild<QPushButton *>("ButtonOpenPort")->click();
    QAction *batch = w->findChild<QAction *>("N4");
    // The frames of the write alone, without its read-back.
    w->findChild<QAction *>("ActionVerifyAfterWrite")->setChecked(false);

    // Only from the tab of a parameter list.
    w->tabs()->setCurrentIndex(MainWindow::ControlPage);
    QVERIFY(!batch->isEnabled());
    w->tabs()->setCurrentIndex(MainWindow::RtuPage);
    QVERIFY(!batch->isEnabled());

    // From the interface tab: the interface rows as they are, and no
    // registration text in any of them.
    w->tabs()->setCurrentIndex(MainWindow::InterfacePage);
    QTRY_COMPARE(w->session()->state().activeChannel, 0);
    // The channel is taken as chosen before its switch is acknowledged: a
    // batch started meanwhile would wait for the device to be free.
    QTRY_VERIFY(!w->session()->operations().isBusy());
    ParameterTable &io = w->session()->lists().interface;
    QStringList before;
    for (int i = 0; i < io.size(); ++i)
        before << io.row(i).hexValue;
    const QString main004C = w->session()->lists().main.row(w->session()->lists().main.findRow("004C")).hexValue;
    frames.clear();
    QVERIFY(batch->isEnabled());
    batch->trigger();
    QStringList after;
    for (int i = 0; i < io.size(); ++i)
        after << io.row(i).hexValue;
    QCOMPARE(after, before);
    QCOMPARE(frames, (QStringList{"0080", "0081", "0082", "0083"}));
    QCOMPARE(w->session()->lists().main.row(w->session()->lists().main.findRow("004C")).hexValue, main004C);
    for (int i = 0; i < io.size(); ++i)
        if (!io.row(i).isHeader())
            QCOMPARE(device.interfaceSet().value(quint16(io.row(i).number.toUShort(nullptr, 16))).value.toHex().toUpper(),
                     io.row(i).hexDigits().toLatin1());

    // From the first tab: "004C" carries the registration text.
    w->tabs()->setCurrentIndex(MainWindow::ParameterPage);
    QTRY_COMPARE(w->session()->state().activeChannel, 1);
    frames.clear();
    batch->trigger();
    QVERIFY(frames.contains("004C"));
    QCOMPARE(device.mainSet().value(0x004C).value, ParameterIo::registrationBytes(QStringLiteral("WL2600001")));
}

void TestMainWindow::longDeviceValueIsNeverCut()
{
    rememberSampleDevice(*m_dir);
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    ParameterTable &main = w->session()->lists().main;
    const int row = main.findRow("0035"); // Length=32
    const QByteArray forty(40, 'A');
    main.setHexValue(row, QStringLiteral("HEX:") + QString::fromLatin1(forty.toHex().toUpper()));
    clickRow(w->findChild<QTableView *>("ListView1"), "0035");
    auto *edit = w->findChild<QLineEdit *>("GEdit");
    QVERIFY(edit->isVisible());
    QCOMPARE(edit->text(), QString::fromLatin1(forty)); // shown whole
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "B"); // no room for typing
    QCOMPARE(edit->text(), QString::fromLatin1(forty));
    QCOMPARE(main.row(row).hexDigits().toLatin1(), forty.toHex().toUpper());
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text().size(), 39);
    // Short texts take typing up to the limit.
    edit->selectAll();
    QTest::keyClicks(edit, QString(40, QLatin1Char('x')));
    QCOMPARE(edit->text(), QString(32, QLatin1Char('x')));
}

void TestMainWindow::unreadableFileLeavesNothingLoaded()
{
    rememberSampleDevice(*m_dir);
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    QFile broken(m_dir->filePath("broken.txt"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{\"Title\": \"x\", \"Params\": [");
    broken.close();
    QVERIFY(!w->loadParameterFile(broken.fileName()));
    QTRY_VERIFY(w->findChild<QMessageBox *>("MessageBox"));
    QVERIFY(w->findChild<QMessageBox *>("MessageBox")->text().contains("broken.txt"));
    QCOMPARE(w->session()->lists().main.size(), 0);
    QCOMPARE(w->windowTitle(), programTitle());
    QVERIFY(!w->tabs()->isTabVisible(MainWindow::InterfacePage));
    QCOMPARE(w->commandWindow()->commandList()->rowCount(), 0);
}

// Another program's JSON file is no parameter file: refused with what it
// lacks, the list shown stays, and opening the port writes nothing into it.
void TestMainWindow::foreignFileIsRefusedAndNeverWritten()
{
    SampleDevice sample;
    QVERIFY(sample.isReady());
    rememberSampleDevice(*m_dir);
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    const int rows = w->session()->lists().main.size();
    const QString title = w->windowTitle();
    const QString loaded = w->session()->files().path();
    const QByteArray router("{\n  \"name\": \"router\",\n  \"ports\": [1, 2]\n}\n");
    QFile foreign(m_dir->filePath("router.json"));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write(router);
    foreign.close();
    QVERIFY(!w->loadParameterFile(foreign.fileName()));
    QTRY_VERIFY(w->findChild<QMessageBox *>("MessageBox"));
    const QString said = w->findChild<QMessageBox *>("MessageBox")->text();
    QVERIFY2(said.contains(QStringLiteral("不是参数文件")) && said.contains("Params"), qPrintable(said));
    delete w->findChild<QMessageBox *>("MessageBox");
    QCOMPARE(w->session()->lists().main.size(), rows);
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->session()->files().path(), loaded);
    openPort(*w, sample.devicePath());
    QTRY_VERIFY(w->session()->channel().isSerialOpen());
    QTRY_VERIFY(!w->session()->operations().isBusy());
    QVERIFY(foreign.open(QIODevice::ReadOnly));
    QCOMPARE(foreign.readAll(), router);
}

void TestMainWindow::screenshotsNeedTheSimulatedDevice()
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    // A demonstration folder that cannot be made: no simulated device.
    p.start(QStringLiteral(DTUCONF_PATH), {"--screenshots", m_dir->filePath("pictures"), "--demo-folder",
                                           "/proc/no-such-folder/demo"});
    QVERIFY(p.waitForFinished(10000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(p.readAllStandardError().contains("simulated device"));
    QVERIFY(!QDir(m_dir->filePath("pictures")).exists());
}

void TestMainWindow::rtuWithoutChannelSaysSo()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    auto *rtu = w->findChild<RtuTab *>("TabSheet6");
    auto *memo = w->findChild<TrafficView *>("Memo1");
    rtu->readButton()->click();
    QTRY_VERIFY(w->findChild<QMessageBox *>("MessageBox"));
    QCOMPARE(w->findChild<QMessageBox *>("MessageBox")->text(), QStringLiteral("数据通道未打开，请先打开串口或建立TCP链接"));
    delete w->findChild<QMessageBox *>("MessageBox");
    rtu->rocker(1)->click();
    QVERIFY(!rtu->rocker(1)->isChecked()); // nothing went out: the switch shows the output as it was
    QTRY_VERIFY(w->findChild<QMessageBox *>("MessageBox"));
    QVERIFY(!memo->toPlainText().contains(QStringLiteral("发送：")));
}

// The window against a device that goes or does not answer: nothing waits
// out a reply that cannot come, every failure is said, nothing is sent that
// was not meant.
void TestMainWindow::windowSaysWhatDidNotHappen()
{
    SampleDevice sample;
    QVERIFY(sample.isReady());
    SimulatedDevice &device = sample.device;
    std::unique_ptr<MainWindow> w(makeWindow());
    w->session()->protocol().timeouts.overrideReplyTimeout(20000);
    auto *status = w->findChild<QPushButton *>("ButtonReadState");
    auto *dialogue = w->findChild<TrafficView *>("MemoControlDialogue");
    auto *memo = w->findChild<TrafficView *>("Memo1");
    auto takeBox = [&] {
        auto *box = w->findChild<QMessageBox *>("MessageBox");
        const QString text = box ? box->text() : QString();
        delete box;
        return text;
    };

    // No channel: said at once, nothing waits.
    w->tabs()->setCurrentIndex(MainWindow::ControlPage);
    status->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->findChild<QMessageBox *>("MessageBox"), 2000);
    QCOMPARE(takeBox(), QStringLiteral("数据通道未打开，请先打开串口或建立TCP链接"));
    QVERIFY(status->isEnabled());

    openPort(*w, sample.devicePath());
    QVERIFY(w->session()->channel().isSerialOpen());

    // A rocker whose write the device leaves unanswered returns, and the
    // log says why.
    w->tabs()->setCurrentIndex(MainWindow::RtuPage);
    auto *rtu = w->findChild<RtuTab *>("TabSheet6");
    device.faults.silent = true;
    rtu->rocker(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().contains(QStringLiteral("DO1设置失败，设备无响应！")), 3000);
    QVERIFY(!rtu->rocker(0)->isChecked());
    device.faults.silent = false;

    // Hex pasted with a character that is no hex digit: refused, not sent.
    w->tabs()->setCurrentIndex(MainWindow::TransparentPage);
    w->findChild<QCheckBox *>("CheckBoxHex")->setChecked(true);
    auto *input = w->findChild<QPlainTextEdit *>("MemoTransparentInput");
    input->setPlainText(QStringLiteral("01 03\n00 0G"));
    const quint32 sentBefore = w->session()->link().sentByteCount();
    w->findChild<QPushButton *>("ButtonSendData")->click();
    QTRY_VERIFY(w->findChild<QMessageBox *>("MessageBox"));
    QVERIFY(takeBox().contains(QStringLiteral("“G”")));
    QCOMPARE(w->session()->link().sentByteCount(), sentBefore);
    QCOMPARE(input->toPlainText(), QStringLiteral("01 03\n00 0G")); // kept for mending

    // The line drops in the middle of the reply: the read ends with it and
    // names it, long before the reply timeout.
    w->tabs()->setCurrentIndex(MainWindow::ControlPage);
    device.faults.hangUpAtReply = device.replyCount() + 1;
    status->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialogue->toPlainText().contains(QStringLiteral("DTU状态读取失败，数据通道已断开！")), 3000);
    QTRY_VERIFY(status->isEnabled());
}

// A typed value the row's rules refuse is neither cut nor sent: "设置" says
// which row and why, the row stays marked with what was typed, and the
// device keeps its value.
void TestMainWindow::refusedValuesAreNeverSent_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("typed");
    QTest::newRow("port out of range") << "0032" << "70000";
    QTest::newRow("IP part out of range") << "0031" << "10.0.0.500";
}

void TestMainWindow::refusedValuesAreNeverSent()
{
    QFETCH(QString, number);
    QFETCH(QString, typed);
    rememberSampleDevice(*m_dir);
    SampleDevice sample;
    QVERIFY(sample.isReady());
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    openPort(*w, sample.devicePath());
    QVERIFY(w->session()->channel().isSerialOpen());
    const QByteArray held = sample.device.mainSet().value(quint16(number.toUShort(nullptr, 16))).value;

    auto *list = w->findChild<QTableView *>("ListView1");
    clickRow(list, number);
    auto *edit = w->findChild<QLineEdit *>("GEdit");
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    ParameterTable &main = w->session()->lists().main;
    QCOMPARE(main.rowValueText(number), typed); // shown as typed, not as the last value that converted
    sample.frames.clear();
    QTest::mouseClick(w->findChild<QPushButton *>("btWrite"), Qt::LeftButton);
    QTRY_VERIFY(w->findChild<QMessageBox *>("MessageBox"));
    const QString said = w->findChild<QMessageBox *>("MessageBox")->text();
    QVERIFY2(said.contains(number) && said.contains(QStringLiteral("“%1”").arg(typed)), qPrintable(said));
    delete w->findChild<QMessageBox *>("MessageBox");
    QVERIFY(!sample.frames.contains(number));
    QCOMPARE(sample.device.mainSet().value(quint16(number.toUShort(nullptr, 16))).value, held);
    QVERIFY(w->session()->lists().isPending(w->session()->lists().main, number));
    QVERIFY(!w->findChild<TrafficView *>("Memo1")->toPlainText().contains(QStringLiteral("[参数设置成功]")));
}

// Only a real edit marks a row: a double-click that opens no text editor
// (a locked row, a pick list, a header), a key that changes nothing in the
// editor (Ctrl+A, an arrow), a click that selects.
void TestMainWindow::onlyRealEditsMarkRows()
{
    rememberSampleDevice(*m_dir);
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    auto *list = w->findChild<QTableView *>("ListView1");
    ParameterTable &main = w->session()->lists().main;
    auto doubleClickRow = [&](int row) {
        const QRect cell = list->visualRect(main.index(row, ParameterTable::Name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    };
    const QString serial = main.rowValueText("0091");
    int header = -1;
    for (int i = 0; i < main.size() && header < 0; ++i)
        if (main.row(i).isHeader())
            header = i;
    QVERIFY(header >= 0);
    for (const int row : {main.findRow("0091"), main.findRow("0036"), header})
        doubleClickRow(row);
    QCOMPARE(main.rowValueText("0091"), serial);
    QVERIFY2(!w->session()->lists().hasPending(), qPrintable(w->session()->lists().pending().join(' ')));

    clickRow(list, "0034");
    auto *edit = w->findChild<QLineEdit *>("GEdit");
    QVERIFY(edit->isVisible());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Shift);
    QVERIFY2(!w->session()->lists().hasPending(), qPrintable(w->session()->lists().pending().join(' ')));
    // A real edit does mark it.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_0);
    QVERIFY(w->session()->lists().isPending(w->session()->lists().main, "0034"));
}

// The tab on screen and the list the device serves agree, also when a
// parameter file is loaded while the interface tab is shown.
void TestMainWindow::loadOnTheInterfaceTabKeepsItServed()
{
    rememberSampleDevice(*m_dir);
    SampleDevice sample;
    QVERIFY(sample.isReady());
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    openPort(*w, sample.devicePath());
    w->tabs()->setCurrentIndex(MainWindow::InterfacePage);
    QTRY_COMPARE(w->session()->state().activeChannel, 0);
    QVERIFY(w->loadParameterFile(m_dir->filePath("wl260.txt")));
    QCOMPARE(w->tabs()->currentIndex(), int(MainWindow::InterfacePage));
    QTRY_COMPARE(w->session()->state().activeChannel, 0);
    QCOMPARE(sample.device.channel(), 0);
    // Its rows open their editor and are written.
    auto *list = w->findChild<QTableView *>("ListView2");
    QVERIFY(list);
    clickRow(list, "0081");
    auto *edit = w->findChild<QLineEdit *>("GEdit");
    QVERIFY(edit->isVisible());
}

MainWindow *TestMainWindow::windowOnSampleDevice(SampleDevice &sample)
{
    rememberSampleDevice(*m_dir);
    if (!sample.isReady())
        return nullptr;
    std::unique_ptr<MainWindow> w(makeWindow());
    Session *s = w->session();
    if (!QTest::qWaitFor([s] { return s->lists().main.size() > 0; }))
        return nullptr;
    openPort(*w, sample.devicePath());
    if (!QTest::qWaitFor([s] { return s->channel().isSerialOpen() && !s->operations().isBusy(); }))
        return nullptr;
    return w.release();
}

// The interface tab has the device serve channel 0; a file loaded on the
// RTU panel addresses the main list again. A read there must have the
// device serve it first, and show its values.
void TestMainWindow::loadOnTheRtuPanelThenReadTheMainList()
{
    SampleDevice sample;
    sample.device.addParameter(false, 0x0034, QByteArray::fromHex("0063"));
    std::unique_ptr<MainWindow> w(windowOnSampleDevice(sample));
    QVERIFY(w);
    w->tabs()->setCurrentIndex(MainWindow::InterfacePage);
    QTRY_COMPARE(sample.device.channel(), 0);
    w->tabs()->setCurrentIndex(MainWindow::RtuPage);
    QTRY_VERIFY(!w->session()->operations().isBusy());
    QVERIFY(w->loadParameterFile(m_dir->filePath("wl260.txt")));
    w->tabs()->setCurrentIndex(MainWindow::ParameterPage);
    QTRY_VERIFY(!w->session()->operations().isBusy());
    w->findChild<QPushButton *>("btRead")->click();
    QTRY_VERIFY(!w->session()->operations().isBusy());
    QCOMPARE(sample.device.channel(), 1);
    QCOMPARE(w->session()->reporter().resultPanelText(), QStringLiteral("[参数读取完毕]"));
    const ParameterTable &main = w->session()->lists().main;
    QCOMPARE(main.rowValueText("0034"), QStringLiteral("99"));
    QCOMPARE(main.origin(main.findRow("0034")), ParameterTable::Origin::Device);
}

// Edits are never lost without a question: loading another file and
// closing the window ask to write, discard or stay.
void TestMainWindow::pendingEditsAskBeforeTheyGo_data()
{
    QTest::addColumn<QString>("action"); // load, close
    QTest::addColumn<int>("answer");     // write, discard, Cancel (-1)
    QTest::addColumn<bool>("done");      // the file loaded, the window closed
    QTest::addColumn<bool>("written");
    // A file that is refused asks nothing and costs nothing.
    QTest::newRow("load another program's file") << "load foreign" << 1 << false << false;
    QTest::newRow("load, write first") << "load" << 0 << true << true;
    QTest::newRow("load, discard") << "load" << 1 << true << false;
    QTest::newRow("load, cancel") << "load" << -1 << false << false;
    QTest::newRow("close, write first") << "close" << 0 << true << true;
    QTest::newRow("close, discard") << "close" << 1 << true << false;
    QTest::newRow("close, cancel") << "close" << -1 << false << false;
}

void TestMainWindow::pendingEditsAskBeforeTheyGo()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(bool, done);
    QFETCH(bool, written);
    SampleDevice sample;
    std::unique_ptr<MainWindow> w(windowOnSampleDevice(sample));
    QVERIFY(w);
    Session *s = w->session();
    QCOMPARE(parameteredits::edit(s->parameters(), s->lists().main, "0032", "2222", true), QString());
    QStringList asked;
    s->reporter().choose = [&](const QString &, const QString &text, const QStringList &) {
        asked << text;
        return answer;
    };
    bool finished = false;
    if (action == "load")
        finished = w->loadParameterFile(m_dir->filePath("wl260.txt"));
    else if (action == "load foreign") {
        QFile foreign(m_dir->filePath("router.json"));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("{\"name\": \"router\"}");
        foreign.close();
        finished = w->loadParameterFile(foreign.fileName());
    } else
        finished = w->close();
    QCOMPARE(asked.size(), action == "load foreign" ? 0 : 1);
    QCOMPARE(finished, done);
    QCOMPARE(sample.device.mainSet().value(0x0032).value == QByteArray::fromHex("08AE"), written);
    // Cancel keeps the edit where it was.
    QCOMPARE(s->lists().isPending(s->lists().main, "0032"), !done);
    if (!done)
        QCOMPARE(s->lists().main.rowValueText("0032"), QStringLiteral("2222"));
}

// A silent device holds a write for a reply timeout a row: Cancel ends it
// at once, says so, and leaves the rows not written pending.
void TestMainWindow::cancelFreesTheWindow()
{
    SampleDevice sample;
    std::unique_ptr<MainWindow> w(windowOnSampleDevice(sample));
    QVERIFY(w);
    Session *s = w->session();
    s->protocol().timeouts.overrideReplyTimeout(5000);
    for (const auto &[number, text] : {std::pair{"0032", "2222"}, {"0034", "300"}})
        QCOMPARE(parameteredits::edit(s->parameters(), s->lists().main, number, text, true), QString());
    sample.device.faults.silent = true;
    auto *cancel = w->findChild<QPushButton *>("ButtonCancelOperation");
    QVERIFY(cancel);
    QVERIFY(!cancel->isVisibleTo(w.get()));
    for (const bool byKey : {false, true}) {
        sample.frames.clear();
        // The write runs its waits inside the click: the user acts meanwhile.
        bool acted = false;
        bool cancelShown = false;
        QTimer user;
        user.setInterval(20);
        connect(&user, &QTimer::timeout, w.get(), [&] {
            if (acted || !s->operations().isForegroundBusy() || sample.frames.isEmpty())
                return;
            acted = true;
            cancelShown = cancel->isVisibleTo(w.get());
            if (byKey)
                QTest::keyClick(w.get(), Qt::Key_Escape);
            else
                cancel->click();
        });
        user.start();
        QTimer::singleShot(0, w.get(), [&w] { w->findChild<QPushButton *>("btWrite")->click(); });
        QTRY_VERIFY_WITH_TIMEOUT(acted, 30000);
        QVERIFY(cancelShown);
        QTRY_VERIFY_WITH_TIMEOUT(!s->operations().isBusy(), 30000);
        QCOMPARE(sample.frames.size(), 1); // the second row never went out
        QCOMPARE(s->reporter().resultPanelText(), QStringLiteral("[参数设置已取消，未写入的参数仍为已修改]"));
        QVERIFY(s->lists().isPending(s->lists().main, "0032"));
        QVERIFY(s->lists().isPending(s->lists().main, "0034"));
        QVERIFY(!cancel->isVisibleTo(w.get()));
    }
}

// What a file action or a write did, or could not do, is said.
void TestMainWindow::actionsSayWhatTheyDid()
{
    rememberSampleDevice(*m_dir);
    SampleDevice sample;
    QVERIFY(sample.isReady());
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    auto *bar = w->findChild<PanelStatusBar *>("StatusBar1");
    QVERIFY(w->loadParameterFile(m_dir->filePath("wl260.txt")));
    QVERIFY(bar->panelText(3).contains(QStringLiteral("已调入参数文件")));
    openPort(*w, sample.devicePath());
    sample.frames.clear();
    QTest::mouseClick(w->findChild<QPushButton *>("btWrite"), Qt::LeftButton);
    QCOMPARE(bar->panelText(3), QStringLiteral("没有修改过的参数需要写入"));
    QVERIFY(sample.frames.isEmpty());
    // The batch write at access level 1 leaves "0091" out, and says so.
    w->findChild<QAction *>("N4")->trigger();
    QTRY_VERIFY(w->findChild<QMessageBox *>("MessageBox"));
    QVERIFY(w->findChild<QMessageBox *>("MessageBox")->text().contains(QStringLiteral("0091")));
    QVERIFY(!sample.frames.contains("0091"));
}

// The status bar's panels stay where they are when the busy text shows.
void TestMainWindow::statusPanelsStayPut()
{
    std::unique_ptr<MainWindow> w(makeWindow());
    auto *bar = w->findChild<PanelStatusBar *>("StatusBar1");
    auto *busy = w->findChild<QLabel *>("LabelBusy");
    QVERIFY(!busy->isVisible());
    QList<QRect> before;
    for (QLabel *panel : bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (panel != busy)
            before << panel->geometry();
    busy->show();
    QCoreApplication::processEvents();
    QList<QRect> after;
    for (QLabel *panel : bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (panel != busy)
            after << panel->geometry();
    QCOMPARE(after, before);
}

// The panel where it differs from the command line: its rockers and its
// gauges, against slaves we did not write.
// A value that is no number is never shown as one: no pointer, a grey
// face, and its label says what it is.
void TestMainWindow::gaugeLabelsSayWhatIsNoNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("noNumber");
    QTest::addColumn<bool>("outOfRange");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NaN" << true << false;
    QTest::newRow("+Inf") << std::numeric_limits<double>::infinity() << "+Inf" << true << false;
    QTest::newRow("-Inf") << -std::numeric_limits<double>::infinity() << "-Inf" << true << false;
    QTest::newRow("past the scale") << 25.0 << "20.00" << false << true;
    QTest::newRow("below it") << -2.0 << "0.00" << false << true;
    QTest::newRow("on it") << 7.5 << "7.50" << false << false;
}

void TestMainWindow::gaugeLabelsSayWhatIsNoNumber()
{
    QFETCH(double, value);
    QFETCH(QString, label);
    QFETCH(bool, noNumber);
    QFETCH(bool, outOfRange);
    RtuTab tab;
    tab.gauge(3)->setValue(value);
    tab.showGaugeLabels();
    QCOMPARE(tab.valueLabel(3)->text(), label);
    QCOMPARE(tab.gauge(3)->isNotANumber(), noNumber);
    QCOMPARE(tab.gauge(3)->isOutOfRange(), outOfRange);
    QCOMPARE(tab.valueLabel(3)->styleSheet().isEmpty(), !noNumber && !outOfRange);
    // It draws without a pointer; a picture is made all the same.
    tab.resize(800, 600);
    QVERIFY(!tab.gauge(3)->grab().isNull());
}

void TestMainWindow::rtuPanelAgainstRealSlave_data()
{
    QTest::addColumn<int>("slave");
    QTest::newRow("libmodbus") << int(ModbusPeer::Slave::Libmodbus);
    QTest::newRow("pymodbus") << int(ModbusPeer::Slave::Pymodbus);
}

void TestMainWindow::rtuPanelAgainstRealSlave()
{
    QFETCH(int, slave);
    ModbusPeer peer;
    QVERIFY2(peer.start(ModbusPeer::Slave(slave), {"--refuse-writes"}), "the slave did not start");
    std::unique_ptr<MainWindow> w(makeWindow());
    auto *rtu = w->findChild<RtuTab *>("TabSheet6");
    auto *memo = w->findChild<TrafficView *>("Memo1");
    auto *status = w->findChild<PanelStatusBar *>("StatusBar1");
    rtu->turnaroundBox()->setValue(300);
    openPort(*w, peer.port());
    QTRY_VERIFY(w->session()->channel().isSerialOpen());
    w->tabs()->setCurrentIndex(MainWindow::RtuPage);

    // Its DO3 holds 02: the rocker shows off and says what was read, and
    // the read writes nothing, though the slave would refuse it.
    rtu->readButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().contains("DO4="), 5000);
    QTRY_VERIFY(!w->session()->operations().isBusy());
    QCOMPARE(peer.writesSent(), 0);
    const bool shown[4] = {true, false, false, false};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(rtu->rocker(i)->isChecked(), shown[i]);
    QVERIFY(rtu->rocker(2)->toolTip().contains(QStringLiteral("DO3=02")));
    QCOMPARE(rtu->gauge(2)->value(), 20.0);
    QVERIFY(!memo->toPlainText().contains(QStringLiteral("设置失败")));

    // A click writes; refused, the rocker goes back to what the slave said
    // and the exception is named.
    rtu->rocker(1)->click();
    QVERIFY(rtu->rocker(1)->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().contains(QStringLiteral("DO2设置失败，异常应答：从站设备故障（异常码04）")),
                             5000);
    QCOMPARE(peer.writesSent(), 1);
    QVERIFY(!rtu->rocker(1)->isChecked());
    QCOMPARE(status->panelText(3), QStringLiteral("DO2设置失败，异常应答：从站设备故障（异常码04）"));

    // Thrown while a read is on the line, DO2 keeps its new place when the
    // block comes (its write follows), but the device's byte is what the
    // tooltip says and where a refused write returns it.
    peer.faults.delayMs = 150;
    rtu->readButton()->click();
    QTRY_VERIFY(w->session()->operations().isBusy());
    rtu->rocker(1)->click();
    QVERIFY(rtu->rocker(1)->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(peer.writesSent(), 2, 5000);
    QTRY_VERIFY(!w->session()->operations().isBusy());
    QVERIFY2(!rtu->rocker(1)->isChecked(), qPrintable(memo->toPlainText().right(1500)));
    QVERIFY(rtu->rocker(1)->toolTip().contains(QStringLiteral("DO2=00")));
    peer.faults.delayMs = 0;

    // Automatic reads of a slave that answers after the window: each answer
    // is said to be late, none is shown (AIN5 counts the slave's reads, so
    // a late answer shown would move gauge 6). Once it answers in time, the
    // gauge shows the answer to the last request.
    // Half a window (311 ms) after the window.
    peer.faults.delayMs = 466;
    const QString before = rtu->valueLabel(5)->text();
    rtu->autoReadBox()->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().count(QStringLiteral("RTU读取失败，应答迟到")) >= 2, 10000);
    QCOMPARE(rtu->valueLabel(5)->text(), before);
    peer.faults.delayMs = 0;
    QTRY_VERIFY_WITH_TIMEOUT(rtu->valueLabel(5)->text() != before, 10000);
    rtu->autoReadBox()->setChecked(false);
    QTRY_VERIFY(!w->session()->operations().isBusy());
    QCOMPARE(rtu->gauge(5)->value(), double(peer.reads()));
    QCOMPARE(peer.writesSent(), 2);

    // The turnaround field is the one the exchange uses, and it is kept.
    QCOMPARE(w->session()->state().slaveAddress, 1);
    rtu->turnaroundBox()->setValue(450);
    QCOMPARE(settings::rtuTurnaroundMs(), 450);
    QCOMPARE(w->findChild<ModbusIo *>()->turnaroundMs(), 450);
}

void TestMainWindow::secondFileReplacesTheCommands()
{
    rememberSampleDevice(*m_dir);
    std::unique_ptr<MainWindow> w(makeWindow());
    QTRY_COMPARE(w->commandWindow()->commandList()->rowCount(), 3);
    QFile other(m_dir->filePath("other.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("{\"Params\": [], \"Buttons\": [{\"BNAME\": \"ping\", \"ONCLICK\": \"''\"}]}");
    other.close();
    QVERIFY(w->loadParameterFile(other.fileName()));
    // Another device's commands must not be sendable to this one.
    QCOMPARE(w->commandWindow()->commandList()->rowCount(), 1);
    QCOMPARE(w->commandWindow()->commandList()->item(0, 0)->text(), QStringLiteral("ping"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
