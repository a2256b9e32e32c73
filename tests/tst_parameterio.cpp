#include "consoles/ControlConsole.h"
#include "link/HexCodec.h"
#include "params/ChannelSwitch.h"
#include "params/ParameterComparison.h"
#include "params/ParameterIo.h"
#include "protocol/CommandFrame.h"

#include "PtyPair.h"
#include "SimBench.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString valueOf(const ParameterTable &t, const QString &number)
{
    const int i = t.findRow(number);
    return i < 0 ? QStringLiteral("<none>") : t.row(i).valueText;
}

QString hexOf(const ParameterTable &t, const QString &number)
{
    const int i = t.findRow(number);
    return i < 0 ? QStringLiteral("<none>") : t.row(i).hexValue;
}

// A session on a pseudo-terminal whose far end the test writes by hand:
// the reply is already waiting when the request goes out.
struct RawDevice
{
    PtyPair pty;
    Session session;
    RawDevice()
    {
        session.pump().setEnabled(false);
        session.setPortWriteBack(false);
        session.protocol().timeouts.overrideReplyTimeout(200);
        session.protocol().timeouts.continuationPolls = 5;
        session.script().evaluate(
            "function GetCmd(n) { return n == 'CMD_REPLYCONFIG' ? 'E081' : 'E001'; }"
            "function PrevCmd() { return '01'; }"
            "function Num() { return String(parseInt(hexinput || '0', 16)); }");
        session.state().mainChannel = session.state().activeChannel = 1;
        auto add = [this](const char *number, const char *onList, const char *onGet) {
            ParameterRow r;
            r.number = QString::fromLatin1(number);
            r.name = r.number;
            r.hexValue = QStringLiteral("HEX:99");
            r.valueText = QStringLiteral("old");
            r.onList = QString::fromUtf8(onList);
            r.onGet = QString::fromLatin1(onGet);
            session.lists().main.appendRow(r);
        };
        add("0001", "", "Num()");
        add("0002", "", "'empty:' + hexinput");
        add("0003", "[[\"关\",\"开\"],[\"00\",\"01\"]]", "");
        add("0004", "", "GetStr()");
        add("0005", "[[broken", "");
        session.channel().openSerial(pty.slavePath(), "57600", "8N1");
    }
};

QByteArray recordBytes(std::initializer_list<const char *> hexRecords)
{
    QByteArray data;
    for (const char *r : hexRecords)
        data += QByteArray::fromHex(r);
    return data;
}

} // namespace

class TestParameterIo : public QObject
{
    Q_OBJECT
private slots:
    void replyChecks_data();
    void replyChecks();
    void records_data();
    void records();
    void readsBothListsWithAndWithoutPrefix_data();
    void readsBothListsWithAndWithoutPrefix();
    void misbehavingDevice_data();
    void misbehavingDevice();
    void panelShowsWhatTheReadCameTo();
    void writesInListOrder();
    void protectedRowNeedsLevelTwo();
    void failedWriteStaysMarked_data();
    void failedWriteStaysMarked();
    void rejectedWriteClearsEditorOnly();
    void batchWritePreparesRegistration();
    void batchWriteToASilentDeviceSendsEachRowOnce();
    void batchWriteCutShortMarksNothing();
    void defaultsThenReadBack();
    void resetSetsRouteToTransparent();
    void automaticFetchCatchesLateDevice();
    void nothingOpen();
    void tabChangeSwitchesChannel_data();
    void tabChangeSwitchesChannel();
    void deviceIsToldItsListBeforeReadOrWrite_data();
    void deviceIsToldItsListBeforeReadOrWrite();
    void readOverPendingEdits_data();
    void readOverPendingEdits();
    void pendingEditsSettledBeforeLeaving_data();
    void pendingEditsSettledBeforeLeaving();
    void editsStayWithTheirList();
    void rowsNeverReadAreNotVerifiable();
    void originsBelongToTheConnection();
    void cancelEndsTheOperation_data();
    void cancelEndsTheOperation();
};

void TestParameterIo::replyChecks_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    const QByteArray data = recordBytes({"0003000105"});
    const QByteArray good = frame::build(QByteArray::fromHex("01"), 0xE081, data, true);
    QTest::newRow("valid") << good << true << "[参数读取完毕]";
    QTest::newRow("junk before the header") << QByteArray::fromHex("0d0a") + good << true << "[参数读取完毕]";
    QTest::newRow("any low byte") << frame::build(QByteArray::fromHex("01"), 0xE0FF, data, true) << true
                                  << "[参数读取完毕]";
    QTest::newRow("silent") << QByteArray() << false << "[参数读取失败，设备无响应！]";
    QTest::newRow("no header") << good.mid(2) << false << "[参数读取失败，返回数据包头非法！]";
    QTest::newRow("other command byte") << frame::build(QByteArray::fromHex("01"), 0xF081, data, true) << false
                                        << "[参数读取失败，返回数据包命令字非法！]";
    QTest::newRow("trailing byte") << good + '\0' << false << "[参数读取失败，返回数据包校验错！]";
    QTest::newRow("unmasked checksum") << frame::build(QByteArray::fromHex("01"), 0xE081, data, false) << false
                                       << "[参数读取失败，返回数据包校验错！]";
}

void TestParameterIo::replyChecks()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    RawDevice d;
    QSignalSpy log(&d.session.reporter(), &Reporter::logLine);
    QTimer::singleShot(30, [&] { d.pty.write(reply); }); // an answer to the request
    QCOMPARE(d.session.parameters().readParameterSet(QByteArray::fromHex("0001")) == ParameterIo::ReadOutcome::Read, ok);
    QCOMPARE(log.last().at(0).toString(), text);
    QCOMPARE(valueOf(d.session.lists().main, "0001"), ok ? QStringLiteral("5") : QStringLiteral("old"));
}

void TestParameterIo::records_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("expected"); // number=hex|text
    QTest::newRow("two records") << recordBytes({"000400011234", "00020002"}) << true
                                 << QStringList{"0001=HEX:1234|4660", "0002=HEX:|empty:"};
    QTest::newRow("unknown number skipped") << recordBytes({"000300770A", "0003000107"}) << true
                                            << QStringList{"0001=HEX:07|7"};
    QTest::newRow("value list") << recordBytes({"0003000301"}) << true << QStringList{"0003=HEX:01|开"};
    QTest::newRow("value list without match") << recordBytes({"0003000309"}) << true << QStringList{"0003=HEX:09|old"};
    QTest::newRow("GetStr marker") << recordBytes({"00060004414200"}) << true << QStringList{"0004=HEX:414200|AB"};
    QTest::newRow("truncated record") << recordBytes({"0009000112"}) << true << QStringList{"0001=HEX:12|18"};
    QTest::newRow("short head ignored") << recordBytes({"0003000107", "0003"}) << true << QStringList{"0001=HEX:07|7"};
    QTest::newRow("broken value list ends the loop") << recordBytes({"0003000501", "0003000107"}) << false
                                                     << QStringList{"0005=HEX:01|old", "0001=HEX:99|old"};
}

void TestParameterIo::records()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, complete);
    QFETCH(QStringList, expected);
    RawDevice d;
    QCOMPARE(d.session.parameters().applyParameterRecords(data), complete);
    for (const QString &e : expected) {
        const QString number = e.section('=', 0, 0);
        const QString value = e.section('=', 1);
        QCOMPARE(hexOf(d.session.lists().main, number) + '|' + valueOf(d.session.lists().main, number), value);
    }
}

void TestParameterIo::readsBothListsWithAndWithoutPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::newRow("prefix 01") << "01";
    QTest::newRow("no prefix") << "";
    QTest::newRow("two-byte prefix") << "A5A5";
}

void TestParameterIo::readsBothListsWithAndWithoutPrefix()
{
    QFETCH(QString, prefix);
    SimBench b(prefix);
    b.device.addParameter(false, 0x0034, QByteArray::fromHex("0078"));
    b.device.addParameter(true, 0x0081, QByteArray::fromHex("01F4"));
    b.session.state().accessLevel = AccessLevel(1);
    QVERIFY(b.session.parameters().readButton());
    QCOMPARE(valueOf(b.session.lists().main, "0034"), QStringLiteral("120"));
    QCOMPARE(valueOf(b.session.lists().main, "0030"), QStringLiteral("透明传输"));
    QCOMPARE(b.session.reporter().resultPanelText(), QStringLiteral("[参数读取完毕]"));

    QVERIFY(b.session.parameters().readInterfaceButton());
    QCOMPARE(b.session.state().activeChannel, 0);
    QCOMPARE(b.device.channel(), 0);
    QCOMPARE(valueOf(b.session.lists().interface, "0081"), QStringLiteral("500"));
    QCOMPARE(b.frames.count("e050"), 2); // main channel at opening, then channel 0
}

void TestParameterIo::misbehavingDevice_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("readText");
    QTest::addColumn<QString>("writeText");
    QTest::newRow("silent") << "silent" << "[参数读取失败，设备无响应！]" << "[参数设置失败，设备无响应！]";
    QTest::newRow("refusing") << "refuse" << "[参数读取失败，返回数据包命令字非法！]" << "[参数设置失败]";
    QTest::newRow("junk first") << "junk" << "[参数读取完毕]" << "[参数设置成功]";
    QTest::newRow("bad checksum") << "checksum" << "[参数读取失败，返回数据包校验错！]"
                                  << "[参数设置失败，返回帧校验错误！]";
    QTest::newRow("trailing byte") << "trailing" << "[参数读取失败，返回数据包校验错！]" << "[参数设置成功]";
    QTest::newRow("split by a pause") << "split" << "[参数读取失败，返回数据包校验错！]"
                                      << "[参数设置失败，返回帧校验错误！]";
}

void TestParameterIo::misbehavingDevice()
{
    QFETCH(QString, fault);
    QFETCH(QString, readText);
    QFETCH(QString, writeText);
    SimBench b;
    setFault(b.device.faults, fault);
    b.session.protocol().timeouts.overrideReplyTimeout(fault == "silent" ? 100 : 1000);
    b.device.addParameter(false, 0x0034, QByteArray::fromHex("0078"));
    QStringList before;
    for (int i = 0; i < b.session.lists().main.size(); ++i)
        before << b.session.lists().main.row(i).hexValue + b.session.lists().main.row(i).valueText;

    const bool read = b.session.parameters().readButton();
    QCOMPARE(read, readText == QStringLiteral("[参数读取完毕]"));
    QVERIFY2(b.log.contains(readText), qPrintable(b.log.join('|')));
    if (!read) {
        QStringList after;
        for (int i = 0; i < b.session.lists().main.size(); ++i)
            after << b.session.lists().main.row(i).hexValue + b.session.lists().main.row(i).valueText;
        QCOMPARE(after, before); // a failed read changes no row
    }
    // The late half of a split reply is not taken for the next answer.
    QTest::qWait(fault == "split" ? 400 : 0);
    QByteArray stale;
    b.session.channel().pollBytes(&stale);

    QVERIFY(b.session.editor().textChanged(b.session.lists().main.findRow("0032"), "81"));
    b.session.parameters().writePendingRows();
    QCOMPARE(b.log.last(), writeText);
}

void TestParameterIo::panelShowsWhatTheReadCameTo()
{
    // With or without an access code: a failed read leaves its failure in
    // the result panel, a good one "[参数读取完毕]".
    SimBench b;
    b.device.faults.silent = true;
    b.session.protocol().timeouts.overrideReplyTimeout(100);
    for (const bool accessCode : {false, true}) {
        b.session.state().accessCodeAccepted = accessCode;
        b.device.faults.silent = true;
        QVERIFY(!b.session.parameters().readButton());
        QCOMPARE(b.session.reporter().resultPanelText(), QStringLiteral("[参数读取失败，设备无响应！]"));
        QVERIFY(b.log.contains(QStringLiteral("[参数读取失败，设备无响应！]")));
        b.device.faults.silent = false;
        QTest::qWait(150); // the late-reply settling of the next send
        QVERIFY(b.session.parameters().readButton());
        QCOMPARE(b.session.reporter().resultPanelText(), QStringLiteral("[参数读取完毕]"));
    }
}

void TestParameterIo::writesInListOrder()
{
    SimBench b;
    ParameterEditor &editor = b.session.editor();
    ParameterTable &main = b.session.lists().main;
    QVERIFY(editor.textChanged(main.findRow("0042"), "75"));
    QVERIFY(editor.choiceMade(main.findRow("0030"), QStringLiteral("用户控制")));
    QVERIFY(editor.textChanged(main.findRow("0031"), "10.0.0.9"));
    QVERIFY(editor.textChanged(main.findRow("0050"), "2.5"));
    b.frames.clear();
    QCOMPARE(b.session.parameters().writePendingRows(), 0);
    QCOMPARE(b.frames, (QStringList{"0030", "0031", "0042", "0050"}));
    QVERIFY(b.session.lists().pending().isEmpty());
    QCOMPARE(b.device.mainSet().value(0x0031).value, QByteArray::fromHex("0A000009"));
    QCOMPARE(b.device.mainSet().value(0x0030).value, QByteArray::fromHex("01"));
    QCOMPARE(b.device.mainSet().value(0x0042).value, QByteArray::fromHex("004B"));
    QCOMPARE(b.device.mainSet().value(0x0050).value, QByteArray::fromHex("40200000"));
    // Nothing pending: nothing sent, nothing said.
    b.frames.clear();
    b.log.clear();
    QCOMPARE(b.session.parameters().writePendingRows(), 0);
    QVERIFY(b.frames.isEmpty() && b.log.isEmpty());
}

void TestParameterIo::protectedRowNeedsLevelTwo()
{
    SimBench b;
    const int row = b.session.lists().main.findRow("0091");
    b.session.lists().addPending(b.session.lists().main, "0091");
    b.frames.clear();
    QCOMPARE(b.session.parameters().writePendingRows(), 0);
    QVERIFY(b.frames.isEmpty());
    QCOMPARE(b.session.lists().pending(), QStringList{"0091"}); // not written, so still pending
    b.session.state().accessLevel = AccessLevel(2);
    QVERIFY(b.session.editor().textChanged(row, "WL2609999"));
    QCOMPARE(b.session.parameters().writePendingRows(), 0);
    QCOMPARE(b.frames, QStringList{"0091"});
    QCOMPARE(b.device.mainSet().value(0x0091).value, QByteArray("WL2609999"));
    QVERIFY(b.session.lists().pending().isEmpty());
}

// An edit stays marked until the device holds it: a write the device did
// not take leaves the row pending, and the next "设置" sends it again.
void TestParameterIo::failedWriteStaysMarked_data()
{
    QTest::addColumn<QString>("fault");
    for (const char *f : {"silent", "refuse", "checksum"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestParameterIo::failedWriteStaysMarked()
{
    QFETCH(QString, fault);
    SimBench b;
    b.session.protocol().timeouts.overrideReplyTimeout(150);
    QVERIFY(b.session.editor().textChanged(b.session.lists().main.findRow("0034"), "61"));
    setFault(b.device.faults, fault);
    QCOMPARE(b.session.parameters().writePendingRows(), 1);
    QCOMPARE(b.session.lists().pending(), QStringList{"0034"});
    setFault(b.device.faults, "none");
    QTest::qWait(200); // a late reply settles
    b.frames.clear();
    QCOMPARE(b.session.parameters().writePendingRows(), 0);
    QCOMPARE(b.frames, QStringList{"0034"});
    QCOMPARE(b.device.mainSet().value(0x0034).value, QByteArray::fromHex("003D"));
    QVERIFY(b.session.lists().pending().isEmpty());
}

void TestParameterIo::rejectedWriteClearsEditorOnly()
{
    SimBench b;
    const int row = b.session.lists().main.findRow("0034");
    QVERIFY(b.session.editor().textChanged(row, "60"));
    b.device.faults.noHeader = true;
    QSignalSpy cleared(&b.session.parameters(), &ParameterIo::editorTextCleared);
    QSignalSpy selected(&b.session.parameters(), &ParameterIo::rowSelected);
    QCOMPARE(b.session.parameters().writePendingRows(), 1);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(b.session.lists().main.row(row).hexValue, QStringLiteral("HEX:003C"));
    QVERIFY(b.log.contains(QStringLiteral("[参数设置失败，输入了非法内容！]")));
    // Not taken: still an edit, written again with the next "设置".
    QCOMPARE(b.session.lists().pending(), QStringList{"0034"});
    b.device.faults.noHeader = false;
    b.frames.clear();
    QCOMPARE(b.session.parameters().writePendingRows(), 0);
    QCOMPARE(b.frames, QStringList{"0034"});
    QVERIFY(b.session.lists().pending().isEmpty());
}

void TestParameterIo::batchWritePreparesRegistration()
{
    SimBench b;
    b.frames.clear();
    QCOMPARE(b.session.parameters().batchWrite(b.session.lists().main), 0);
    const QByteArray registration = QByteArray::fromHex("01010014") + "WL2600001" + "0000";
    QCOMPARE(ParameterIo::registrationBytes(QStringLiteral("WL2600001")), registration);
    QCOMPARE(b.device.mainSet().value(0x004C).value, registration);
    QCOMPARE(b.session.lists().main.rowValueText("004C"), hex::bytesToHexText(registration));
    QStringList expected;
    for (int i = 0; i < b.session.lists().main.size(); ++i) {
        const ParameterRow &r = b.session.lists().main.row(i);
        if (!r.isHeader() && r.number != QLatin1String("0091"))
            expected << r.number.toLower();
    }
    // Every numbered row in list order, 0091 left out; the first pass also
    // writes the prepared 004C, which was pending before it.
    expected.insert(1, QStringLiteral("004c"));
    QCOMPARE(b.frames, expected);
}

// A silent device: every row goes out once and stays marked, instead of
// every failed row being sent again with each later one.
void TestParameterIo::batchWriteToASilentDeviceSendsEachRowOnce()
{
    SimBench b;
    b.session.protocol().timeouts.overrideReplyTimeout(30);
    b.session.protocol().timeouts.continuationPolls = 2;
    b.device.faults.silent = true;
    b.frames.clear();
    const int failures = b.session.parameters().batchWrite(b.session.lists().main);
    QVERIFY(failures > 0);
    QStringList once = b.frames;
    once.removeDuplicates();
    QCOMPARE(b.frames, once);
    QCOMPARE(b.session.lists().pending().size(), b.frames.size());
}

void TestParameterIo::batchWriteCutShortMarksNothing()
{
    // The line drops in the middle of an early reply: the rows the batch
    // write never reached are not marked as edited, so a later read shows
    // what the device holds and a later "设置" does not write them; the row
    // whose write the loss cut stays marked (the device may not hold it).
    SimBench b;
    b.device.faults.hangUpAtReply = 3;
    b.frames.clear();
    QCOMPARE(b.session.parameters().batchWrite(b.session.lists().main), -1);
    QVERIFY(!b.frames.isEmpty() && b.frames.size() < 5);
    QCOMPARE(b.session.lists().pending().size(), 1);
    QCOMPARE(b.session.lists().pending().first().toLower(), b.frames.last());
}

void TestParameterIo::defaultsThenReadBack()
{
    SimBench b;
    b.device.addParameter(false, 0x0034, QByteArray::fromHex("0001"));
    QVERIFY(b.session.editor().textChanged(b.session.lists().main.findRow("0032"), "9000"));
    QCOMPARE(b.session.parameters().writePendingRows(), 0);
    QCOMPARE(b.device.mainSet().value(0x0032).value, QByteArray::fromHex("2328"));
    QCOMPARE(b.session.maintenance().restoreDefaults(), int(Ok));
    QCOMPARE(b.log.last(), QStringLiteral("[参数设置成功]"));
    QVERIFY(b.session.parameters().readButton());
    QCOMPARE(valueOf(b.session.lists().main, "0032"), QStringLiteral("8080"));
}

void TestParameterIo::resetSetsRouteToTransparent()
{
    SimBench b;
    b.session.state().receiveRoute = ReceiveRoute(1);
    QCOMPARE(b.session.maintenance().resetDevice(), int(Ok));
    QCOMPARE(int(b.session.state().receiveRoute), 0);
    QCOMPARE(b.log.last(), QStringLiteral("[复位设备成功]"));
    // Cancelled: nothing sent, nothing logged (the log records no reset
    // that did not run), the route reset as after OK.
    b.session.reporter().ask = [](const QString &, const QString &) { return false; };
    b.session.state().receiveRoute = ReceiveRoute(1);
    b.frames.clear();
    const qsizetype logged = b.log.size();
    QCOMPARE(b.session.maintenance().resetDevice(), int(MaintenanceCommands::Cancelled));
    QVERIFY(b.frames.isEmpty());
    QCOMPARE(b.log.size(), logged);
    QCOMPARE(b.session.maintenance().restoreDefaults(), int(MaintenanceCommands::Cancelled));
    QCOMPARE(b.log.size(), logged);
    QCOMPARE(int(b.session.state().receiveRoute), 0);
}

void TestParameterIo::automaticFetchCatchesLateDevice()
{
    SimBench b;
    b.session.toggleSerialPort(b.endpoint.devicePath(), "57600", "8N1"); // closes
    b.session.toggleSerialPort(b.endpoint.devicePath(), "57600", "8E1");
    QCOMPARE(b.session.channel().serialFormat().parity, QSerialPort::EvenParity);
    b.device.faults.ignoreWorkModeAttempts = 5;
    b.device.addParameter(false, 0x0034, QByteArray::fromHex("0005"));
    QSignalSpy boxes(&b.session.parameters(), &ParameterIo::serialBoxesChosen);
    QVERIFY(b.session.parameters().automaticFetch());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.first().at(0).toString(), QStringLiteral("9600"));
    // The port listens at what the boxes show, not at the speed it had.
    QCOMPARE(b.session.channel().serialBaudRate(), 9600);
    QCOMPARE(b.session.channel().serialFormat().parity, QSerialPort::NoParity);
    QCOMPARE(b.frames.count("e022"), 6);
    QCOMPARE(int(b.session.state().receiveRoute), 1);
    QCOMPARE(valueOf(b.session.lists().main, "0034"), QStringLiteral("5"));
}

void TestParameterIo::nothingOpen()
{
    SimBench b(QStringLiteral("01"), false);
    QSignalSpy inform(&b.session.reporter(), &Reporter::inform);
    b.session.lists().addPending(b.session.lists().main, "0034");
    QVERIFY(!b.session.parameters().readButton());
    QCOMPARE(b.session.parameters().writePendingRows(), -1);
    QCOMPARE(b.session.parameters().batchWrite(b.session.lists().main), -1);
    QCOMPARE(inform.count(), 3);
    QCOMPARE(inform.first().at(0).toString(), QStringLiteral("数据通道未打开，请先打开串口或建立TCP链接"));
    QCOMPARE(b.session.lists().pending(), QStringList{"0034"}); // left for later
    // Over TCP only, the automatic fetch sends nothing and reads nothing.
    QVERIFY(!b.session.parameters().automaticFetch());
    QVERIFY(b.frames.isEmpty());
}

void TestParameterIo::tabChangeSwitchesChannel_data()
{
    using Page = ChannelSwitch::Page;
    QTest::addColumn<bool>("fromInterface"); // the device serves the interface list before
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("edited");     // a row edited on the list served before
    QTest::addColumn<bool>("writeIt");       // the answer to the question
    QTest::addColumn<QStringList>("frames"); // what the device receives
    QTest::addColumn<int>("channelAfter");
    QTest::addColumn<QString>("firstRow");   // the list whose first row is shown
    QTest::addColumn<bool>("stillPending");
    QTest::newRow("to the interface list") << false << int(Page::InterfaceList) << "" << true
                                           << QStringList{"e050"} << 0 << "interface" << false;
    QTest::newRow("edits written first") << false << int(Page::InterfaceList) << "0042" << true
                                         << QStringList{"0042", "e050"} << 0 << "interface" << false;
    // "Not now": the edits stay marked for a later "设置".
    QTest::newRow("edits not written") << false << int(Page::InterfaceList) << "0042" << false
                                       << QStringList{"e050"} << 0 << "interface" << true;
    QTest::newRow("back to the main list") << true << int(Page::MainList) << "0081" << true
                                           << QStringList{"0081", "e050"} << 1 << "main" << false;
    QTest::newRow("a console from the interface list") << true << int(Page::Console) << "" << true
                                                       << QStringList{"e050"} << 1 << "" << false;
    QTest::newRow("the main list again: no switch") << false << int(Page::MainList) << "" << true << QStringList{}
                                                    << 1 << "main" << false;
    QTest::newRow("the RTU panel: nothing at all") << true << int(Page::Instruments) << "0081" << true
                                                   << QStringList{} << 0 << "" << true;
}

void TestParameterIo::tabChangeSwitchesChannel()
{
    QFETCH(bool, fromInterface);
    QFETCH(int, page);
    QFETCH(QString, edited);
    QFETCH(bool, writeIt);
    QFETCH(QStringList, frames);
    QFETCH(int, channelAfter);
    QFETCH(QString, firstRow);
    QFETCH(bool, stillPending);
    SimBench b;
    Session &s = b.session;
    if (fromInterface)
        s.protocol().selectChannel(channels::Interface);
    QStringList asked;
    s.reporter().ask = [&](const QString &, const QString &text) {
        asked << text;
        return writeIt;
    };
    ParameterTable *editedList = s.editor().activeList();
    if (!edited.isEmpty())
        QVERIFY(s.editor().textChanged(editedList->findRow(edited), "7"));
    QStringList shown;
    connect(&s.channelSwitch(), &ChannelSwitch::firstRowShown, this,
            [&](ParameterTable *list) { shown << (list == &s.lists().main ? "main" : "interface"); });
    b.frames.clear();
    s.channelSwitch().tabShown(ChannelSwitch::Page(page));
    QCOMPARE(b.frames, frames);
    QCOMPARE(b.device.channel(), channelAfter);
    QCOMPARE(s.state().activeChannel, channelAfter);
    QCOMPARE(shown, firstRow.isEmpty() ? QStringList{} : QStringList{firstRow});
    // Asked only about real edits; the RTU panel asks nothing.
    QCOMPARE(asked.size(), !edited.isEmpty() && page != int(ChannelSwitch::Page::Instruments) ? 1 : 0);
    QCOMPARE(s.lists().hasPending(), stillPending);
    // Declined edits are not asked about again until they change.
    if (!writeIt && !edited.isEmpty()) {
        s.channelSwitch().tabShown(ChannelSwitch::Page::MainList);
        s.channelSwitch().tabShown(ChannelSwitch::Page::InterfaceList);
        QCOMPARE(asked.size(), 1);
        QVERIFY(s.lists().isPending(*editedList, edited));
    }
}

void TestParameterIo::deviceIsToldItsListBeforeReadOrWrite_data()
{
    QTest::addColumn<QStringList>("steps"); // what the user did before the last step
    QTest::addColumn<QString>("last");      // read, write, read interface
    QTest::addColumn<QStringList>("frames"); // what the last step sent
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("deviceChannel");
    // The device serves the interface list when a file load (or a failed
    // one) addresses the main list again: the next read or write says so.
    QTest::newRow("load on the RTU panel, then read") << QStringList{"interface", "rtu", "load"} << "read"
                                                      << QStringList{"e050", "e001"} << "[参数读取完毕]" << 1;
    QTest::newRow("failed load, then write") << QStringList{"interface", "rtu", "bad load", "load"} << "write"
                                             << QStringList{"e050", "0034"} << "[参数设置成功]" << 1;
    QTest::newRow("load of a file without interface list, then read")
        << QStringList{"interface", "plain load"} << "read" << QStringList{"e050", "e001"} << "[参数读取完毕]" << 1;
    // Told once: a second read sends no switch.
    QTest::newRow("read twice") << QStringList{"interface", "load", "read"} << "read" << QStringList{"e001"}
                                << "[参数读取完毕]" << 1;
    QTest::newRow("interface read after a load") << QStringList{"load"} << "read interface"
                                                 << QStringList{"e050", "e001"} << "[参数读取完毕]" << 0;
    // A switch the device does not take stops the read: its answer would
    // come from the other list.
    QTest::newRow("switch refused") << QStringList{"interface", "load", "refuse switch"} << "read"
                                    << QStringList{"e050"} << "[参数读取失败，设备未报回所选参数表的参数！]" << 0;
    QTest::newRow("switch refused, write") << QStringList{"interface", "load", "refuse switch"} << "write"
                                           << QStringList{"e050"} << "[参数设置失败，设备未切换到所选参数表！]" << 0;
    // A device that answers from another list anyway: nothing was read.
    QTest::newRow("answer from the other list") << QStringList{"interface", "load", "ignore switch"} << "read"
                                                << QStringList{"e050", "e001"}
                                                << "[参数读取失败，设备未报回所选参数表的参数！]" << 0;
    // A new connection to a device an earlier one left on the interface
    // list: without an interface list nothing is switched, until a read
    // shows the device serves another list; then it is told.
    QTest::newRow("left on the interface list by an earlier connection")
        << QStringList{"interface", "plain load", "reconnect", "read of another list"} << "read"
        << QStringList{"e050", "e001"} << "[参数读取完毕]" << 1;
    // A list without a row to ask for is not read: an answer of no rows
    // would pass for any list.
    QTest::newRow("nothing to read") << QStringList{"bad load"} << "read" << QStringList{}
                                     << "[参数读取失败，参数表中没有要读取的参数！]" << 1;
}

void TestParameterIo::deviceIsToldItsListBeforeReadOrWrite()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, last);
    QFETCH(QStringList, frames);
    QFETCH(QString, result);
    QFETCH(int, deviceChannel);
    SimBench b;
    Session &s = b.session;
    QTemporaryDir dir;
    for (const QString &step : steps) {
        if (step == "interface")
            s.channelSwitch().tabShown(ChannelSwitch::Page::InterfaceList);
        else if (step == "rtu")
            s.channelSwitch().tabShown(ChannelSwitch::Page::Instruments);
        else if (step == "load")
            QVERIFY(s.files().load(b.examples("wl260.txt")).ok);
        else if (step == "bad load")
            QVERIFY(!s.files().load(dir.filePath("missing.txt")).ok);
        else if (step == "plain load") {
            QFile in(b.examples("wl260.txt"));
            QVERIFY(in.open(QIODevice::ReadOnly));
            QFile out(dir.filePath("plain.txt"));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(in.readAll().replace("\"ExParamFile\": \"wl260-io.txt\"", "\"ExParamFile\": \"\""));
            out.close();
            QVERIFY(s.files().load(out.fileName()).ok);
            QVERIFY(!s.state().interfaceListShown);
        } else if (step == "refuse switch")
            b.device.faults.refusedWrites << 0xE050;
        else if (step == "ignore switch")
            b.device.faults.ignoresChannelSwitch = true;
        else if (step == "read")
            QVERIFY(s.parameters().readButton());
        else if (step == "reconnect") {
            b.openPort(); // closes
            b.openPort();
            QVERIFY(s.channel().isSerialOpen());
        } else if (step == "read of another list") {
            QVERIFY(!s.parameters().readButton());
            QCOMPARE(s.reporter().resultPanelText(), QStringLiteral("[参数读取失败，设备未报回所选参数表的参数！]"));
        } else
            QFAIL(qPrintable("unknown step " + step));
    }
    const int before = s.lists().main.findRow("0034");
    if (before >= 0)
        s.lists().main.setHexValue(before, "HEX:0000"); // to see whether the read reached it
    b.frames.clear();
    if (last == "read")
        s.parameters().readButton();
    else if (last == "read interface")
        s.parameters().readInterfaceButton();
    else {
        QVERIFY(s.editor().textChanged(before, "300"));
        s.parameters().writePendingRows();
    }
    QCOMPARE(b.frames, frames);
    QCOMPARE(s.reporter().resultPanelText(), result);
    QCOMPARE(b.device.channel(), deviceChannel);
    // A read reported done has put the device's values into the list.
    if (last == "read" && result == "[参数读取完毕]")
        QVERIFY(hexOf(s.lists().main, "0034") != "HEX:0000");
}

void TestParameterIo::readOverPendingEdits_data()
{
    QTest::addColumn<int>("answer"); // keep my edits, take the device's, Cancel (-1)
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("leftOut"); // the device leaves the row out of its reply
    QTest::newRow("keep my edit") << 0 << true << "300" << true << false;
    QTest::newRow("take the device's") << 1 << true << "120" << false << false;
    // Taken only where the device's value came: otherwise the edit stays.
    QTest::newRow("take the device's, row left out") << 1 << true << "300" << true << true;
    QTest::newRow("cancel") << -1 << false << "300" << true << false;
}

void TestParameterIo::readOverPendingEdits()
{
    QFETCH(int, answer);
    QFETCH(bool, read);
    QFETCH(QString, value);
    QFETCH(bool, pending);
    QFETCH(bool, leftOut);
    SimBench b;
    Session &s = b.session;
    b.device.addParameter(false, 0x0034, QByteArray::fromHex("0078"));
    if (leftOut)
        b.device.faults.omittedRecords << 0x0034;
    QStringList asked;
    s.reporter().choose = [&](const QString &, const QString &text, const QStringList &) {
        asked << text;
        return answer;
    };
    ParameterTable &main = s.lists().main;
    QVERIFY(s.editor().textChanged(main.findRow("0034"), "300"));
    b.frames.clear();
    QCOMPARE(s.parameters().readButton(), read);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(b.frames.contains("e001"), read);
    QCOMPARE(valueOf(main, "0034"), value);
    QCOMPARE(s.lists().isPending(s.lists().main, "0034"), pending);
    const QModelIndex cell = main.index(main.findRow("0034"), ParameterTable::ValueText);
    // A kept edit shows the device's value beside it; a taken one is the
    // device's.
    if (read && pending && !leftOut)
        QVERIFY2(cell.data(Qt::ToolTipRole).toString().contains("120"), qPrintable(cell.data(Qt::ToolTipRole).toString()));
    if (read && !pending)
        QCOMPARE(main.origin(main.findRow("0034")), ParameterTable::Origin::Device);
    // Rows not edited took the device's values in every read.
    if (read)
        QCOMPARE(main.origin(main.findRow("0032")), ParameterTable::Origin::Device);
    // Nothing pending: no question.
    s.lists().clearPending();
    asked.clear();
    QVERIFY(s.parameters().readButton());
    QVERIFY(asked.isEmpty());
}

void TestParameterIo::pendingEditsSettledBeforeLeaving_data()
{
    QTest::addColumn<int>("answer"); // write, discard, Cancel (-1)
    QTest::addColumn<bool>("refused"); // the device refuses the write
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("busy"); // another operation waits for its reply meanwhile
    QTest::newRow("write") << 0 << false << true << false << true << false;
    QTest::newRow("write, refused: stay") << 0 << true << false << true << true << false;
    QTest::newRow("discard") << 1 << false << true << false << false << false;
    QTest::newRow("cancel") << -1 << false << false << true << false << false;
    // Nothing is asked or settled under a running operation: the action
    // waits (the window says the device is busy).
    QTest::newRow("while busy") << 0 << false << false << true << false << true;
}

void TestParameterIo::pendingEditsSettledBeforeLeaving()
{
    QFETCH(int, answer);
    QFETCH(bool, refused);
    QFETCH(bool, goOn);
    QFETCH(bool, pending);
    QFETCH(bool, written);
    QFETCH(bool, busy);
    SimBench b;
    Session &s = b.session;
    b.device.faults.refuseWrites = refused;
    QStringList told;
    connect(&s.reporter(), &Reporter::inform, this, [&](const QString &text) { told << text; });
    int asked = 0;
    s.reporter().choose = [&](const QString &, const QString &text, const QStringList &answers) {
        ++asked;
        [&] {
            QVERIFY(text.contains(QStringLiteral("调入参数文件")));
            QCOMPARE(answers, (QStringList{QStringLiteral("写入"), QStringLiteral("放弃修改")}));
        }();
        return answer;
    };
    QVERIFY(s.parameters().settlePendingEdits(QStringLiteral("调入参数文件"))); // nothing pending: nothing asked
    QCOMPARE(asked, 0);
    QVERIFY(s.editor().textChanged(s.lists().main.findRow("0034"), "300"));
    b.frames.clear();
    OperationRunner &operations = s.operations();
    if (busy) {
        QVERIFY(operations.begin());
        operations.beginYield();
    }
    QCOMPARE(s.parameters().settlePendingEdits(QStringLiteral("调入参数文件")), goOn);
    if (busy) {
        operations.endYield();
        operations.end();
    }
    QCOMPARE(asked, busy ? 0 : 1);
    QCOMPARE(s.lists().isPending(s.lists().main, "0034"), pending);
    QCOMPARE(b.frames.count("0034"), written ? 1 : 0); // a row the device refused is not sent twice
    // Edits the device did not take are named, and kept.
    QCOMPARE(told.size(), refused ? 1 : 0);
    if (refused)
        QVERIFY(told.first().contains("0034"));
}

void TestParameterIo::editsStayWithTheirList()
{
    // The two lists may share a number: an edit of one is never shown on,
    // or written to, the other.
    SimBench b;
    Session &s = b.session;
    ParameterRow twin;
    twin.number = "0034";
    twin.name = "interface twin";
    twin.hexValue = "HEX:0001";
    twin.valueText = "1";
    s.lists().interface.appendRow(twin);
    const int interfaceTwin = s.lists().interface.findRow("0034");
    QVERIFY(s.editor().textChanged(s.lists().main.findRow("0034"), "300"));
    int asked = 0;
    s.reporter().ask = [&](const QString &, const QString &) {
        ++asked;
        return false; // "not now"
    };
    s.channelSwitch().tabShown(ChannelSwitch::Page::InterfaceList);
    QCOMPARE(asked, 1);
    QVERIFY(s.lists().isPending(s.lists().main, "0034"));
    QVERIFY(!s.lists().isPending(s.lists().interface, "0034"));
    QVERIFY(!s.lists().interface.index(interfaceTwin, 0).data(ParameterTable::IsPendingRole).toBool());
    // "设置" on the interface tab has nothing of its own to write.
    b.frames.clear();
    QCOMPARE(s.parameters().writePendingRows(), 0);
    QVERIFY(b.frames.isEmpty());
    // Leaving writes the kept edit to the list it belongs to, then the
    // device is addressed as the tab on screen wants again.
    s.reporter().choose = [](const QString &, const QString &, const QStringList &) { return 0; };
    QVERIFY(s.parameters().settlePendingEdits(QStringLiteral("关闭程序")));
    QCOMPARE(b.frames, (QStringList{"e050", "0034"}));
    QCOMPARE(b.device.mainSet().value(0x0034).value, QByteArray::fromHex("012C"));
    QVERIFY(!s.lists().hasPending());
    QCOMPARE(s.state().activeChannel, int(channels::Interface));
    b.frames.clear();
    QVERIFY(s.parameters().readInterfaceButton());
    QCOMPARE(b.frames.value(0), QStringLiteral("e050"));
}

void TestParameterIo::rowsNeverReadAreNotVerifiable()
{
    SimBench b;
    Session &s = b.session;
    ParameterTable &main = s.lists().main;
    // A row numbered 0000 is listed and written, never asked for.
    ParameterRow never;
    never.number = "0000";
    never.name = "never read";
    never.hexValue = "HEX:01";
    never.valueText = "1";
    main.appendRow(never);
    b.device.addParameter(false, 0x0000, QByteArray::fromHex("00"));
    s.state().accessLevel = AccessLevel::Full;
    QVERIFY(s.parameters().batchWrite(main) == 0);
    QCOMPARE(b.frames.count("0000"), 1);
    const QVector<QPair<QString, QString>> written = s.parameters().lastWritten();
    const ParameterIo::Verification v = s.parameters().verifyWritten(main, written);
    QVERIFY2(v.passed(), qPrintable(v.lines.join('\n')));
    QCOMPARE(v.notVerifiable, QStringList{"0000"});
    // Rows count once however often they went out (004C is prepared and
    // written with the batch).
    QSet<QString> rows;
    for (const auto &w : written)
        rows << w.first.toUpper();
    QCOMPARE(v.checked, rows.size() - 1);
    QVERIFY2(v.summary().contains(QStringLiteral("另有 1 个参数不读取")), qPrintable(v.summary()));
    QCOMPARE(main.origin(main.findRow("0000")), ParameterTable::Origin::NotVerifiable);
    QCOMPARE(main.origin(main.findRow("0034")), ParameterTable::Origin::Kept);
    // A comparison with the device: neither same nor different.
    ParameterTable device;
    QVERIFY(s.parameters().readDeviceCopy(device));
    const ParameterComparison c = ParameterComparison::compare(main, device, true);
    QCOMPARE(c.differing(), 0);
    QCOMPARE(c.notRead(), 1);
    // A read-back that did not come learns nothing: the marks stay.
    b.device.faults.silent = true;
    QVERIFY(!s.parameters().verifyWritten(main, written).read);
    QCOMPARE(main.origin(main.findRow("0034")), ParameterTable::Origin::Kept);
}

void TestParameterIo::originsBelongToTheConnection()
{
    SimBench b;
    Session &s = b.session;
    ParameterTable &main = s.lists().main;
    using Origin = ParameterTable::Origin;
    auto origin = [&](const char *number) { return main.origin(main.findRow(number)); };
    QCOMPARE(origin("0034"), Origin::File);
    QVERIFY(s.parameters().readButton());
    QCOMPARE(origin("0034"), Origin::Device);
    QVERIFY(s.editor().textChanged(main.findRow("0032"), "9000"));
    QCOMPARE(s.parameters().writePendingRows(), 0);
    QCOMPARE(origin("0032"), Origin::Acknowledged);
    // Defaults restored: what was read or written may no longer hold.
    s.reporter().ask = [](const QString &, const QString &) { return true; };
    QCOMPARE(s.maintenance().restoreDefaults(), int(Ok));
    QCOMPARE(origin("0034"), Origin::Stale);
    QCOMPARE(origin("0032"), Origin::Stale);
    // It restarted: the list it serves is told again before the next read.
    QCOMPARE(s.state().servedChannel, channels::Unknown);
    b.frames.clear();
    QVERIFY(s.parameters().readButton());
    QCOMPARE(b.frames.first(), QStringLiteral("e050"));
    QCOMPARE(origin("0032"), Origin::Device);
    // A console read does not leave an earlier result in the panel.
    QVERIFY(s.console().setClock());
    QVERIFY(!s.reporter().resultPanelText().isEmpty());
    QVERIFY(s.console().readSignal());
    QCOMPARE(s.reporter().resultPanelText(), QString());
    // The connection ends: nothing shown is known to be the device's.
    QVERIFY(s.console().setClock());
    b.openPort(); // toggles: closes
    QVERIFY(!s.channel().isSerialOpen());
    QCOMPARE(origin("0034"), Origin::Stale);
    QCOMPARE(s.reporter().resultPanelText(), QString());
    QCOMPARE(s.state().servedChannel, channels::NotTold);
}

void TestParameterIo::cancelEndsTheOperation_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("framesSent"); // before the cancel, and none after
    QTest::newRow("write of three rows") << "write" << "[参数设置已取消，未写入的参数仍为已修改]" << 1;
    QTest::newRow("batch write") << "batch" << "[参数设置已取消，未写入的参数仍为已修改]" << 1;
    QTest::newRow("read") << "read" << "[参数读取已取消]" << 1;
    QTest::newRow("work-mode switch") << "mode" << "[操作已取消]" << 1;
}

void TestParameterIo::cancelEndsTheOperation()
{
    QFETCH(QString, operation);
    QFETCH(QString, result);
    QFETCH(int, framesSent);
    SimBench b;
    Session &s = b.session;
    s.state().accessLevel = AccessLevel::Normal;
    ParameterTable &main = s.lists().main;
    for (const auto &[number, text] : {std::pair{"0032", "9000"}, {"0034", "300"}, {"0031", "10.0.0.8"}})
        QVERIFY(s.editor().textChanged(main.findRow(number), text));
    // A silent device holds every exchange for its whole reply timeout.
    b.device.faults.silent = true;
    s.protocol().timeouts.workMode = 1000;
    b.frames.clear();
    QTimer::singleShot(100, &s, [&s] { s.cancelOperation(); });
    if (operation == "write")
        QCOMPARE(s.parameters().writePendingRows(), -1);
    else if (operation == "batch")
        QCOMPARE(s.parameters().batchWrite(main), -1);
    else if (operation == "read")
        QVERIFY(!s.parameters().readButton());
    else
        QCOMPARE(s.protocol().switchWorkMode(1, true), int(Cancelled));
    QCOMPARE(b.frames.size(), framesSent);
    QCOMPARE(s.reporter().resultPanelText(), result);
    // Rows not written stay edits.
    for (const char *number : {"0032", "0034", "0031"})
        QVERIFY2(s.lists().isPending(s.lists().main, number), number);
    // The cancel ended with its operation: the next one runs in full.
    QVERIFY(!s.state().cancelRequested);
    b.device.faults.silent = false;
    QCOMPARE(s.parameters().writePendingRows(), 0);
    QVERIFY(!s.lists().hasPending());
    // Nothing to cancel when idle.
    s.cancelOperation();
    QVERIFY(!s.state().cancelRequested);
}

QTEST_GUILESS_MAIN(TestParameterIo)
#include "tst_parameterio.moc"
