// Ports that come and go: the list follows the adapters, a port lost while
// open shows as closed and is opened again when its adapter returns.
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/PanelStatusBar.h"
#include "app/Program.h"
#include "session/LogFile.h"
#include "session/Session.h"
#include "PtyPair.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QMenu>
#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "FieldKitSupport.h"

using namespace fieldkit;

class TestHotPlug : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_startDir = fieldkit::startWindowTests(); }
    void init() { fieldkit::resetWindowSettings(m_startDir); }

    void portListFollowsAndReconnects();
    void typedPathReconnects();
    void listReadWhenNodesChange();

private:
    QString m_startDir;
};

void TestHotPlug::portListFollowsAndReconnects()
{
    QTemporaryDir dir;
    QDir::setCurrent(makeDeviceFolder(dir.path(), "device")); // the script answers the open
    // The adapter is a pseudo-terminal behind a fixed name, as a udev link
    // would be; the test plays the system's port list.
    const QString link = dir.filePath("ttyTEST0");
    auto plug = [&link](const PtyPair &pty) {
        QFile::remove(link);
        return QFile::link(pty.slavePath(), link);
    };
    QVector<PortInfo> system;
    MainWindow w;
    w.show();
    Session *s = w.session();
    s->protocol().timeouts.overrideReplyTimeout(100);
    s->ports().setSource([&system] { return system; });
    auto *box = w.findChild<QComboBox *>("ComboBoxPort");
    QStringList log;
    connect(&s->reporter(), &Reporter::logLine, &w, [&log](const QString &line) { log << line; });

    auto pty = std::make_unique<PtyPair>();
    QVERIFY(plug(*pty));
    const PortInfo adapter{link, QStringLiteral("Test adapter"), QStringLiteral("SN1"), {}};
    system = {adapter};
    // Listed, with what the system says of it (the watcher looks every
    // half second; a busy machine may take longer).
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(link) >= 0, 10000);
    QCOMPARE(box->itemText(box->findData(link)), link + QStringLiteral("  (Test adapter, SN SN1)"));
    box->setCurrentIndex(box->findData(link));
    w.findChild<QComboBox *>("ComboBoxBaud")->setCurrentText("9600");
    w.findChild<QCheckBox *>("CheckBoxAutoReconnect")->setChecked(true);
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(s->channel().isSerialOpen());
    QTRY_VERIFY(!s->operations().isBusy());

    // Another adapter arrives: the choice stays.
    PtyPair otherLine;
    const PortInfo other{otherLine.slavePath(), {}, {}, {}};
    system = {other, adapter};
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(other.name) >= 0, 10000);
    QCOMPARE(box->currentData().toString(), link);

    // Unplugged while open: closed cleanly, the name kept for its return.
    pty->closeMaster();
    system = {other};
    QTRY_VERIFY(!s->channel().isSerialOpen());
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(link) < 0, 10000);
    QCOMPARE(box->currentText(), link);
    QVERIFY(log.join('\n').contains(QStringLiteral("[串口%1已断开").arg(link)));

    // Back, listed before its device node can be opened (as udev may
    // list it): the reopening keeps trying, then takes the new line with
    // the same settings.
    QFile::remove(link);
    system = {other, adapter};
    QTest::qWait(700);
    QVERIFY(!s->channel().isSerialOpen());
    auto again = std::make_unique<PtyPair>();
    QVERIFY(plug(*again));
    QTRY_VERIFY_WITH_TIMEOUT(s->channel().isSerialOpen(), 2000);
    QTRY_VERIFY(log.join('\n').contains(QStringLiteral("[串口%1已自动重新打开,BaudRate=9600,参数=").arg(link)));
    QCOMPARE(box->currentData().toString(), link);
    QTRY_VERIFY(!s->operations().isBusy());
    QVERIFY(s->protocol().sendRaw("ping"));
    QVERIFY(again->read(100).endsWith("ping"));

    // Closed by hand, it stays closed when the adapter comes and goes.
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(!s->channel().isSerialOpen());
    system = {};
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(link) < 0, 10000);
    system = {adapter};
    QTRY_VERIFY_WITH_TIMEOUT(box->findData(link) >= 0, 10000);
    QTest::qWait(100);
    QVERIFY(!s->channel().isSerialOpen());
}

// A typed path that the system does not list (a link): lost, it is looked
// for itself and reopened when it is back.
void TestHotPlug::typedPathReconnects()
{
    QTemporaryDir dir;
    QDir::setCurrent(makeDeviceFolder(dir.path(), "device"));
    const QString link = dir.filePath("dtu-link");
    MainWindow w;
    w.show();
    Session *s = w.session();
    s->protocol().timeouts.overrideReplyTimeout(100);
    s->ports().setSource([] { return QVector<PortInfo>{}; });
    auto pty = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(pty->slavePath(), link));
    w.findChild<QComboBox *>("ComboBoxPort")->setEditText(link);
    w.findChild<QCheckBox *>("CheckBoxAutoReconnect")->setChecked(true);
    w.findChild<QPushButton *>("ButtonOpenPort")->click();
    QTRY_VERIFY(s->channel().isSerialOpen());
    QTRY_VERIFY(!s->operations().isBusy());

    pty->closeMaster();
    QTRY_VERIFY(!s->channel().isSerialOpen());
    QFile::remove(link);
    QTest::qWait(700);
    auto again = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(again->slavePath(), link));
    QTRY_VERIFY_WITH_TIMEOUT(s->channel().isSerialOpen(), 3000);
    QTRY_VERIFY(!s->operations().isBusy());
    QVERIFY(s->protocol().sendRaw("ping"));
    QVERIFY(again->read(100).endsWith("ping"));
}

// Reading the port list costs about 10 ms: a step reads it only when the
// device nodes changed, also when the system names an adapter a moment after
// its node came.
void TestHotPlug::listReadWhenNodesChange()
{
    PortWatcher watcher;
    int reads = 0;
    QStringList nodes{"null", "ttyS0"};
    QVector<PortInfo> system{{"ttyS0", {}, {}, "/dev/ttyS0"}};
    watcher.setSource(
        [&] {
            ++reads;
            return system;
        },
        [&] { return nodes; });
    QSignalSpy appeared(&watcher, &PortWatcher::appeared);
    watcher.poll();
    watcher.poll();
    QCOMPARE(reads, 1);

    nodes << "ttyUSB0";
    system << PortInfo{"ttyUSB0", "USB adapter", {}, "/dev/ttyUSB0"};
    watcher.poll();
    watcher.poll();
    QCOMPARE(reads, 2);
    QCOMPARE(appeared.count(), 1);

    nodes << "/dev/serial/by-id:" << "usb-FTDI_A1B2-if00-port0";
    system.last().serialNumber = "A1B2";
    watcher.poll();
    QCOMPARE(reads, 3);
    QCOMPARE(watcher.find("ttyUSB0").serialNumber, QStringLiteral("A1B2"));

    nodes.clear(); // a system without device folders: every step reads
    watcher.poll();
    watcher.poll();
    QCOMPARE(reads, 5);

#ifdef Q_OS_UNIX
    // The system's own list names its nodes: an empty one would read the
    // port list at every step again.
    QVERIFY(PortWatcher::systemPortNodes().contains("null"));
#endif
}

QTEST_MAIN(TestHotPlug)
#include "tst_hotplug.moc"
