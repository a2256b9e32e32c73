// What the window keeps between runs: its place, the port settings, the
// send history, the device folders and the one used last.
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
#include <QTemporaryDir>
#include <QInputDialog>
#include <QtTest>

#include "FieldKitSupport.h"

using namespace fieldkit;

class TestWindowSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_startDir = fieldkit::startWindowTests(); }
    void init() { fieldkit::resetWindowSettings(m_startDir); }

    void historyKeepsTheNewestTwenty();
    void windowRemembersBetweenRuns();
    void folderWithoutLastFileOffersItsFiles();
    void deviceFoldersSwitchAndPersist();
    void lastFolderOrTheDemonstration();

private:
    QString m_startDir;
};

void TestWindowSettings::historyKeepsTheNewestTwenty()
{
    for (int i = 0; i < 25; ++i)
        settings::rememberSend({QStringLiteral("text %1").arg(i), i % 2 == 0});
    settings::rememberSend({QStringLiteral("text 10"), true}); // again: moves to the front
    const QVector<settings::HistoryEntry> history = settings::sendHistory();
    QCOMPARE(history.size(), settings::MaxHistory);
    QCOMPARE(history[0], (settings::HistoryEntry{QStringLiteral("text 10"), true}));
    QCOMPARE(history[1], (settings::HistoryEntry{QStringLiteral("text 24"), true}));
    QCOMPARE(history.count(settings::HistoryEntry{QStringLiteral("text 10"), true}), 1);
    // The same text in the other mode is another entry.
    QVERIFY(history.contains(settings::HistoryEntry{QStringLiteral("text 11"), false}));
}

void TestWindowSettings::windowRemembersBetweenRuns()
{
    QTemporaryDir dir;
    settings::setSessionLogEnabled(false);
    const QString folder = makeDeviceFolder(dir.path(), "device"); // no last file: the boxes are the user's
    QRect placed;
    QFile typed(dir.filePath("ttyTYPED")); // a typed device path that exists
    QVERIFY(typed.open(QIODevice::WriteOnly));
    typed.close();
    {
        Program program;
        QCOMPARE(program.start({folder}), -1);
        MainWindow *w = program.window();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->setGeometry(QRect(40, 50, 900, 700));
        placed = w->geometry();
        w->findChild<QComboBox *>("ComboBoxPort")->setEditText(dir.filePath("ttyTYPED"));
        w->findChild<QComboBox *>("ComboBoxBaud")->setCurrentText("19200");
        w->findChild<QComboBox *>("ComboBoxFormat")->setCurrentText("7E1");
        w->findChild<QCheckBox *>("CheckBoxAutoReconnect")->setChecked(true);
        w->findChild<QSpinBox *>("SpinBoxInterval")->setValue(125);
        w->close();
    }
    Program again;
    QCOMPARE(again.start({folder}), -1);
    MainWindow *w = again.window();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->geometry().size(), placed.size());
    QCOMPARE(w->findChild<QComboBox *>("ComboBoxPort")->currentText(), dir.filePath("ttyTYPED"));
    QCOMPARE(w->findChild<QComboBox *>("ComboBoxBaud")->currentText(), QStringLiteral("19200"));
    QCOMPARE(w->findChild<QComboBox *>("ComboBoxFormat")->currentText(), QStringLiteral("7E1"));
    QVERIFY(w->findChild<QCheckBox *>("CheckBoxAutoReconnect")->isChecked());
    QVERIFY(w->session()->autoReconnect());
    QCOMPARE(w->findChild<QSpinBox *>("SpinBoxInterval")->value(), 125);
    w->close();

    // A remembered port that is gone is not offered: the first entry is.
    QVERIFY(typed.remove());
    Program third;
    QCOMPARE(third.start({folder}), -1);
    auto *ports = third.window()->findChild<QComboBox *>("ComboBoxPort");
    QCOMPARE(ports->currentText(), ports->count() > 0 ? ports->itemText(0) : QString());
}

void TestWindowSettings::deviceFoldersSwitchAndPersist()
{
    QTemporaryDir dir;
    settings::setSessionLogEnabled(false);
    const QString a = makeDeviceFolder(dir.path(), "a", "wl260.txt");
    const QString b = makeDeviceFolder(dir.path(), "b", "wl260-io.txt");
    const QString none = dir.filePath("none");
    QDir().mkpath(none);
    {
        Program program;
        QCOMPARE(program.start({a}), -1);
        QCOMPARE(QDir::currentPath(), a);
        QTRY_COMPARE(program.window()->session()->files().path(), QDir(a).filePath("wl260.txt"));
        QVERIFY(program.window()->scriptLoadError().isEmpty());
        QCOMPARE(program.window()->session()->script().evaluate("DeviceFolderName").text, QStringLiteral("a"));

        // Another folder: its script and its last file; the old window goes.
        QPointer<MainWindow> first = program.window();
        QVERIFY(program.openDeviceFolder(b));
        QCOMPARE(QDir::currentPath(), b);
        QTRY_VERIFY(!first);
        QTRY_COMPARE(program.window()->session()->files().path(), QDir(b).filePath("wl260-io.txt"));
        QCOMPARE(program.window()->session()->script().evaluate("DeviceFolderName").text, QStringLiteral("b"));

        // A folder without script.js is refused; the current one stays.
        QVERIFY(!program.openDeviceFolder(none));
        QCOMPARE(QDir::currentPath(), b);
        QCOMPARE(messageBoxes(program.window()), 1);
        QVERIFY(program.window()->findChildren<QMessageBox *>("MessageBox")[0]->text().contains("script.js"));

        // Unwritten edits: the user is asked, and "Cancel" keeps the folder.
        Session *s = program.window()->session();
        s->lists().addPending(s->lists().main, QStringLiteral("0034"));
        s->reporter().choose = [](const QString &, const QString &, const QStringList &) { return -1; };
        QVERIFY(!program.openDeviceFolder(a));
        QCOMPARE(QDir::currentPath(), b);

        // While an operation holds the device (an automatic read), the
        // question waits for it; then the switch goes on as answered.
        int asked = 0;
        s->reporter().choose = [&asked](const QString &, const QString &, const QStringList &) {
            ++asked;
            return 1; // drop the edits
        };
        OperationRunner &operations = s->operations();
        QVERIFY(operations.begin(OperationRunner::Kind::Background));
        QVERIFY(!program.openDeviceFolder(a));
        QCOMPARE(asked, 0);
        QCOMPARE(QDir::currentPath(), b);
        operations.end();
        QTRY_COMPARE(QDir::currentPath(), a);
        QCOMPARE(asked, 1);
    }
    // The recent list survives a restart, newest first.
    QCOMPARE(settings::recentFolders(), (QStringList{a, b}));
    // `dtuconf DIR` refuses a folder that is not one.
    Program refused;
    QCOMPARE(refused.start({none}), 2);
    QVERIFY(!refused.window());
}

void TestWindowSettings::lastFolderOrTheDemonstration()
{
    QTemporaryDir dir;
    settings::setSessionLogEnabled(false);
    {
        // No folder known yet: the demonstration.
        Program program;
        QCOMPARE(program.start({"--last-folder", "--demo-folder", dir.filePath("demo")}), -1);
        QCOMPARE(QDir::currentPath(), dir.filePath("demo"));
        QVERIFY(settings::recentFolders().isEmpty()); // the demonstration's folder is not remembered
    }
    const QString a = makeDeviceFolder(dir.path(), "a");
    settings::rememberFolder(a);
    Program program;
    QCOMPARE(program.start({"--last-folder"}), -1);
    QCOMPARE(QDir::currentPath(), a);
}

// A device folder without a last file: its parameter files are offered
// (not the interface file another one names), and the one chosen is loaded
// and remembered.
void TestWindowSettings::folderWithoutLastFileOffersItsFiles()
{
    QTemporaryDir dir;
    settings::setSessionLogEnabled(false);
    const QString folder = makeDeviceFolder(dir.path(), "device");
    Program program;
    QCOMPARE(program.start({folder}), -1);
    MainWindow *w = program.window();
    QTRY_VERIFY(w->findChild<QInputDialog *>("OfferParameterFiles"));
    auto *offer = w->findChild<QInputDialog *>("OfferParameterFiles");
    QCOMPARE(offer->comboBoxItems(), QStringList{"wl260.txt"});
    offer->setTextValue("wl260.txt");
    offer->accept();
    QTRY_VERIFY(w->session()->lists().main.size() > 0);
    QCOMPARE(QFileInfo(ParameterFiles::lastFile()).fileName(), QStringLiteral("wl260.txt"));
}

QTEST_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
