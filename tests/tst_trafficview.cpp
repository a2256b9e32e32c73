// The traffic the window shows and keeps: the texts of the session log and
// the --log file for a fixed walk through the window.
#include "app/AppSettings.h"
#include "app/MainWindow.h"
#include "params/ParameterEdits.h"
#include "app/Program.h"
#include "session/LogFile.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "FieldKitSupport.h"

using namespace fieldkit;

class TestTrafficView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_startDir = fieldkit::startWindowTests(); }
    void init() { fieldkit::resetWindowSettings(m_startDir); }

    void logTextsUnchanged();

private:
    QString m_startDir;
};

namespace {

// A log file's lines without what changes from run to run: the stamp in
// front of each line and the clock times inside the dialogue and Modbus
// lines.
QString stable(const QString &text)
{
    QString out = text;
    out.replace(QRegularExpression(QStringLiteral("(?m)^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ")), QString());
    out.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d")), QStringLiteral("YYYY-MM-DD"));
    out.replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,3})?")), QStringLiteral("HH:MM:SS"));
    return out;
}

void waitIdle(MainWindow *w)
{
    QTRY_VERIFY_WITH_TIMEOUT(!w->session()->operations().isBusy(), 10000);
}

} // namespace

void TestTrafficView::logTextsUnchanged()
{
    // A fixed walk on the simulated device: open, read, write one row,
    // send text and hex data, read the Modbus inputs, close. Every line
    // the window logs, as the session log and the --log file keep them.
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    settings::setSessionLogEnabled(true);
    const QString log = dir.filePath("given.log");
    const QString sessionLog = SessionLog(settings::sessionLogFolder()).fileFor(QDate::currentDate());
    {
        Program program;
        QCOMPARE(program.start({"--demo", "--demo-folder", dir.filePath("demo"), "--log", log}), -1);
        MainWindow *w = program.window();
        QTRY_VERIFY(w->session()->lists().main.size() > 0);
        QTest::mouseClick(w->findChild<QPushButton *>("ButtonOpenPort"), Qt::LeftButton);
        waitIdle(w);
        QVERIFY(w->session()->channel().isSerialOpen());
        QTest::mouseClick(w->findChild<QPushButton *>("btRead"), Qt::LeftButton);
        waitIdle(w);
        ParameterTable &main = w->session()->lists().main;
        QCOMPARE(parameteredits::edit(w->session()->parameters(), main, QStringLiteral("0034"), QStringLiteral("300"), true),
                 QString());
        QTest::mouseClick(w->findChild<QPushButton *>("btWrite"), Qt::LeftButton);
        waitIdle(w);

        auto *tabs = w->findChild<QTabWidget *>();
        tabs->setCurrentIndex(1);
        waitIdle(w);
        auto *input = w->findChild<QPlainTextEdit *>("MemoTransparentInput");
        auto *send = w->findChild<QPushButton *>("ButtonSendData");
        input->setPlainText(QStringLiteral("ping"));
        QTest::mouseClick(send, Qt::LeftButton);
        waitIdle(w);
        // What a device sends on its own, with line ends and control bytes.
        const QByteArray received("ok\r\n\x01\x02 end\r\n", 13);
        emit w->session()->pump().batchReceived(received);
        w->findChild<QCheckBox *>("CheckBoxHex")->setChecked(true);
        emit w->session()->pump().batchReceived(received);
        input->setPlainText(QStringLiteral("01 03 00 00 00 02"));
        w->findChild<QCheckBox *>("CheckBoxModbusCrc")->setChecked(true);
        QTest::mouseClick(send, Qt::LeftButton);
        waitIdle(w);
        // Whatever the device answered has arrived and been shown.
        QTest::qWait(300);

        tabs->setCurrentIndex(4);
        waitIdle(w);
        QTest::mouseClick(w->findChild<QPushButton *>("ButtonRtuRead"), Qt::LeftButton);
        waitIdle(w);
        tabs->setCurrentIndex(0);
        waitIdle(w);
        QTest::mouseClick(w->findChild<QPushButton *>("ButtonOpenPort"), Qt::LeftButton);
        waitIdle(w);
    }
    qunsetenv("XDG_DATA_HOME");
    QFile expectedFile(QStringLiteral(DTU_TEST_DATA "/traffic-walk.log"));
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(expectedFile.readAll());
    const QString given = stable(readAll(log));
    if (given != expected) {
        QFile out(QDir(QStringLiteral(DTU_TEST_DATA)).filePath("traffic-walk.actual.log"));
        out.open(QIODevice::WriteOnly);
        out.write(given.toUtf8());
    }
    QCOMPARE(given, expected);
    QCOMPARE(stable(readAll(sessionLog)), expected);
}

QTEST_MAIN(TestTrafficView)
#include "tst_trafficview.moc"
