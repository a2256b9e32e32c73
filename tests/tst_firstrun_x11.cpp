// The first-run flow on a real X server (Xvfb, no window manager) with real
// input events from xdotool: the program starts on its simulated device as
// `dtuconf --demo --log FILE` does, the very first input is a click on
// "打开串口", then "读取"; the log file must show the reply and the end of the
// read. Here a window is activated only when it is first clicked, so that
// activation lands in the middle of the first exchange.
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "session/Session.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A real click: xdotool moves the X pointer onto the widget and presses.
bool click(QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return QProcess::execute(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(at.x()),
                                                         QString::number(at.y()), "click", "1"})
           == 0;
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString xWindowName(QWidget *window)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {"getwindowname", QString::number(window->winId())});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestFirstRunX11 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void openThenReadAsTheFirstInputs();
};

void TestFirstRunX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    initApplication();
}

void TestFirstRunX11::openThenReadAsTheFirstInputs()
{
    QTemporaryDir dir;
    const QString log = dir.filePath("session.log");
    Program program;
    QCOMPARE(program.start({"--demo", "--demo-folder", dir.filePath("demo"), "--log", log}), -1);
    MainWindow *w = program.window();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(w->session()->lists().main.size() > 0); // the sample device, through lastfile.log
    QCOMPARE(xWindowName(w), QStringLiteral("参数配置程序 WL-260 演示终端"));

    auto *open = w->findChild<QPushButton *>("ButtonOpenPort");
    QVERIFY(click(open));
    QTRY_COMPARE(open->text(), QStringLiteral("关闭串口"));
    QTRY_VERIFY(!w->session()->operations().isBusy());
    QVERIFY(w->session()->channel().isSerialOpen());

    QVERIFY(click(w->findChild<QPushButton *>("btRead")));
    QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(QStringLiteral("[参数读取完毕]")), 10000);
    const QString text = readAll(log);
    QVERIFY2(text.contains(QStringLiteral("上行：AA 55 ")), qPrintable(text));
    // No message box either (a closed channel would have said so in one).
    QVERIFY(!w->findChild<QMessageBox *>("MessageBox"));
    QVERIFY(w->session()->channel().isSerialOpen());
    QCOMPARE(w->session()->lists().main.rowValueText("0034"), QStringLiteral("240"));
}

QTEST_MAIN(TestFirstRunX11)
#include "tst_firstrun_x11.moc"
