// The window's language: Chinese as written (with Qt's own dialogs in
// Chinese too), English with --lang en, every caption translated.
#include "app/Application.h"
#include "app/CommandWindow.h"
#include "app/DeviceTexts.h"
#include "app/PollingWindow.h"
#include "app/MainWindow.h"
#include "app/PanelStatusBar.h"
#include "app/StationWindow.h"
#include "app/Program.h"
#include "link/TrafficText.h"
#include "session/Session.h"
#include "PtyPair.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool hasChinese(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80)
            return true;
    return false;
}

// Every caption the user reads in `root` and its children: labels,
// buttons, group and tab titles, menu items, tool tips, list headers, the
// entries of the program's own pick lists. Data are left out: parameter
// rows and the device's own title, text the user typed, log lines.
QStringList chineseCaptions(QWidget *root)
{
    QStringList found;
    auto check = [&found](QObject *where, const QString &what, const QString &text) {
        if (hasChinese(text))
            found << QStringLiteral("%1 %2: %3").arg(where->objectName(), what, text);
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        check(w, "tool tip", w->toolTip());
        if (auto *label = qobject_cast<QLabel *>(w))
            check(w, "label", label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            check(w, "button", button->text());
        if (auto *group = qobject_cast<QGroupBox *>(w))
            check(w, "group", group->title());
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                check(w, "tab", tabs->tabText(i));
        if (auto *view = qobject_cast<QTableView *>(w); view && view->model())
            for (int c = 0; c < view->model()->columnCount(); ++c)
                check(w, "header", view->model()->headerData(c, Qt::Horizontal).toString());
        if (auto *menu = qobject_cast<QMenu *>(w))
            check(w, "menu", menu->title());
        // The language picker names each language in its own words.
        for (QAction *a : w->actions())
            if (!a->objectName().startsWith(QLatin1String("ActionLanguage_")))
                check(a, "action", a->text());
        auto *box = qobject_cast<QComboBox *>(w);
        const bool ownList = box && box->objectName() != QLatin1String("ComboBoxPort")
                             && box->objectName() != QLatin1String("ComboBoxHistory")
                             && box->objectName() != QLatin1String("GComboBox");
        if (ownList)
            for (int i = 0; i < box->count(); ++i)
                check(w, "entry", box->itemText(i));
    }
    return found;
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void chineseAsWrittenWithQtDialogsInChinese();
    void englishTranslatesEveryCaption();
    void deviceTextsInTheWindowsLanguage_data();
    void deviceTextsInTheWindowsLanguage();

private:
    QTemporaryDir m_dir;
};

void TestLanguage::initTestCase()
{
    initApplication();
    QSettings(QStringLiteral("dtuconf"), QStringLiteral("dtuconf")).setValue("log/enabled", false);
    // The sample device: both parameter lists, so the interface tab shows.
    for (const char *f : {"script.js", "wl260.txt", "wl260-io.txt"})
        QVERIFY(QFile::copy(QStringLiteral(DTU_EXAMPLES "/") + f, m_dir.filePath(f)));
    QDir::setCurrent(m_dir.path());
}

void TestLanguage::chineseAsWrittenWithQtDialogsInChinese()
{
    QCOMPARE(installTranslations(QStringLiteral("zh")), QStringLiteral("zh"));
    MainWindow w;
    QVERIFY(w.loadParameterFile("wl260.txt"));
    QCOMPARE(w.tabs()->tabText(0), QStringLiteral("   通信参数设置   "));
    QCOMPARE(w.findChild<QAbstractButton *>("ButtonOpenPort")->text(), QStringLiteral("打开串口"));
    QCOMPARE(w.windowTitle(), QStringLiteral("参数配置程序 WL-260 演示终端"));
    QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

void TestLanguage::englishTranslatesEveryCaption()
{
    Program program;
    QCOMPARE(program.start({m_dir.path(), "--lang", "en"}), -1);
    MainWindow *w = program.window();
    QVERIFY(w->loadParameterFile("wl260.txt"));
    QVERIFY(w->tabs()->isTabVisible(MainWindow::InterfacePage));
    QCOMPARE(w->findChild<QAbstractButton *>("ButtonOpenPort")->text(), QStringLiteral("Open port"));
    QVERIFY(w->findChild<QAction *>("ActionLanguage_en")->isChecked());
    // The port status has room for its English text.
    auto *bar = w->findChild<PanelStatusBar *>("StatusBar1");
    const QString opened = QStringLiteral("/dev/ttyUSB0 opened, BaudRate=115200, format=8N1");
    bar->setPanelText(1, opened);
    auto *panel = bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).value(1);
    QVERIFY(panel && panel->width() >= panel->fontMetrics().horizontalAdvance(opened));
    QVERIFY(!w->findChild<QAction *>("ActionLanguage_zh")->isChecked());
    QStringList found;
    for (int i = 0; i < w->tabs()->count(); ++i) {
        w->tabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    found << chineseCaptions(w) << chineseCaptions(w->commandWindow()) << chineseCaptions(w->pollingWindow());
    // The station window, as a line sees it before its shift starts.
    StationSettings station;
    station.plan.configPath = m_dir.filePath("wl260.txt");
    station.store.station = QStringLiteral("line-1");
    StationWindow stationWindow(station);
    found << chineseCaptions(&stationWindow);
    StationTile tile(QStringLiteral("/dev/ttyUSB0"));
    found << chineseCaptions(&tile);
    ProvisionOutcome passed;
    passed.passed = true;
    tile.unitFinished(passed);
    found << chineseCaptions(&tile);
    tile.unitGone();
    found << chineseCaptions(&tile);
    // The steps by the same words wherever the window names them: under
    // way, and where a unit failed.
    tile.unitStarted();
    tile.stepBegins(QStringLiteral("写入"), QString());
    QCOMPARE(tile.stepText(), QStringLiteral("Write…"));
    ProvisionOutcome failed;
    failed.step = QStringLiteral("写入");
    tile.unitFinished(failed);
    QCOMPARE(tile.stepText(), QStringLiteral("Failed at: Write"));
    if (hasChinese(stationWindow.windowTitle()))
        found << stationWindow.windowTitle();
    for (QWidget *window : {static_cast<QWidget *>(w->commandWindow()), static_cast<QWidget *>(w->pollingWindow())})
        if (hasChinese(window->windowTitle()))
            found << window->windowTitle();
    // The caption: the program's name in English, the device's own title as its file has it.
    QVERIFY2(w->windowTitle().startsWith(QStringLiteral("DTU Configurator ")), qPrintable(w->windowTitle()));
    QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
}

// How a core text reaches the window in each row.
enum class Route { Fixed, Result, Made };

void TestLanguage::deviceTextsInTheWindowsLanguage_data()
{
    // What the core says, as the English window shows it (the log keeps
    // the core's words): fixed texts by their words, results by their key,
    // texts made of values where they are made.
    QTest::addColumn<int>("route");
    QTest::addColumn<QString>("core");
    QTest::addColumn<QString>("english");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("status");
    auto row = [](const char *name, Route route, const QString &core, const QString &english,
                  Operation operation = Operation::ParameterWrite, int status = Ok) {
        QTest::newRow(name) << int(route) << core << english << int(operation) << status;
    };
    row("fixed", Route::Fixed, "串口未打开", "Serial port not open");
    row("result", Route::Result, "[参数设置成功]", "[Parameter write succeeded]");
    row("result with reason", Route::Result, "[参数设置失败，设备无响应！]",
        "[Parameter write failed, no reply from the device!]", Operation::ParameterWrite, NoReply);
    row("result without brackets", Route::Result, "设备时钟读取成功", "Device clock read succeeded",
        Operation::ClockRead, Ok);
    row("opened", Route::Made, "/dev/pts/3打开成功,BaudRate=9600,参数=8N1", "/dev/pts/3 opened, BaudRate=9600, format=8N1");
    row("a path holding %2 stays as it is", Route::Made, "/tmp/a%2b打开失败", "Failed to open /tmp/a%2b");
    row("counters", Route::Made, "收：12字节，发:3字节", "Received: 12 bytes, sent: 3 bytes");
    row("send too long", Route::Made, "发送数据过长：100001 个字符，最多 100000 个字符，未发送",
        "Data to send too long: 100001 characters, at most 100000; nothing sent");
    row("unknown text stays", Route::Fixed, "[随便什么成功]", "[随便什么成功]");
    row("a result text not of its key stays", Route::Result, "[参数设置失败，没有想到的原因]",
        "[参数设置失败，没有想到的原因]", Operation::ParameterWrite, Refused);
}

// The text as the core makes it in the language installed now.
QString madeText(const char *tag)
{
    const QString name = QString::fromLatin1(tag);
    if (name == QLatin1String("counters"))
        return traffictext::counterLine(12, 3);
    Session session;
    QString error;
    session.loadScriptFile(QStringLiteral(DTU_EXAMPLES "/script.js"), &error);
    QString said;
    QObject::connect(&session, &Session::serialStatusText, [&said](const QString &t) { said = t; });
    QObject::connect(&session.reporter(), &Reporter::inform, [&said](const QString &t) { said = t; });
    if (name == QLatin1String("send too long")) {
        session.transparent().send(QString(100001, QLatin1Char('a')), false, QStringLiteral("1"));
        return said;
    }
    if (name == QLatin1String("opened")) {
        PtyPair pty;
        session.toggleSerialPort(pty.slavePath(), QStringLiteral("9600"), QStringLiteral("8N1"));
        return said.replace(pty.slavePath(), QStringLiteral("/dev/pts/3"));
    }
    session.toggleSerialPort(QStringLiteral("/tmp/a%2b"), QStringLiteral("9600"), QStringLiteral("8N1"));
    return said;
}

void TestLanguage::deviceTextsInTheWindowsLanguage()
{
    QFETCH(int, route);
    QFETCH(QString, core);
    QFETCH(QString, english);
    QFETCH(int, operation);
    QFETCH(int, status);
    const ResultKey key{Operation(operation), status};
    auto shown = [&] {
        switch (Route(route)) {
        case Route::Fixed: return shownText(core);
        case Route::Result: return shownResult(core, key);
        case Route::Made: return madeText(QTest::currentDataTag());
        }
        return QString();
    };
    installTranslations(QStringLiteral("en"));
    QCOMPARE(shown(), english);
    installTranslations(QStringLiteral("zh"));
    QCOMPARE(shown(), core);
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
