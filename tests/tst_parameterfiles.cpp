/*
 * Tests for loading and saving device parameter files through a Session. Each test builds a
 * Fixture: a session with the sample device script, the pump off, a short reply timeout and a
 * temporary directory. It then loads either the shipped sample or a GBK-encoded file written on
 * the spot. The checks cover the main and interface tables, the two number lists, the channel
 * state, the buttonsLoaded signal and the exact bytes left on disk. A file must be loaded before
 * it is saved, edited or written back.
 */
#include "link/GbkText.h"
#include "params/ParameterFiles.h"
#include "session/Session.h"

#include "PtyPair.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// DTU_EXAMPLES is supplied at build time and must expand to a string literal, because
// QStringLiteral only accepts literals.
const QString kExamples = QStringLiteral(DTU_EXAMPLES);

// Reads raw bytes with no decoding, so tests can compare files byte for byte, line endings and GBK
// text included.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Encodes the text as GBK, the encoding the loader reads. A failing QVERIFY here returns from this
// helper only, not from the calling test.
void writeGbk(const QString &path, const QString &text)
{
    QVERIFY(gbk::writeTextFile(path, text, nullptr));
}

// A session that has the sample device script, as the window has.
struct Fixture
{
    Session session;
    QTemporaryDir dir;
    // Every test builds its own Fixture, so no table, state or file carries over from one test to
    // the next.
    Fixture()
    {
        QString error;
        // ONGET expressions in the test files, such as GetU8(), are evaluated in this session's
        // script, so they need this script loaded.
        session.loadScriptFile(kExamples + "/script.js", &error);
        session.pump().setEnabled(false);
        session.protocol().timeouts.overrideReplyTimeout(100); // nobody answers here
    }
    // Paths point inside the temporary directory, which QTemporaryDir removes when the Fixture is
    // destroyed.
    QString file(const QString &name) const { return dir.filePath(name); }
    // Flattens a table to "number=valueText" per row. A row with neither gives "="; the sample's
    // row 0034 with text 240 gives "0034=240".
    QStringList values(const ParameterTable &t) const
    {
        QStringList out;
        for (int i = 0; i < t.size(); ++i)
            out << t.row(i).number + '=' + t.row(i).valueText;
        return out;
    }
};

// The arguments are inserted unescaped, so a caller passing quotes must escape them itself, as the
// ONLIST in loadingEdgeCases does. For example, entry("0034", "HEX:02") yields
// {"CMDID":"0034","PNAME":"n0034","PVALUE":"HEX:02","ONLIST":"","ONGET":""}.
QString entry(const QString &cmd, const QString &value, const QString &onList = {}, const QString &onGet = {})
{
    return QStringLiteral("{\"CMDID\":\"%1\",\"PNAME\":\"n%1\",\"PVALUE\":\"%2\",\"ONLIST\":\"%3\",\"ONGET\":\"%4\"}")
        .arg(cmd, value, onList, onGet);
}

} // namespace

// Each private slot is one test case. Each _data slot supplies rows, and QtTest runs the slot of
// the same name once per row.
class TestParameterFiles : public QObject
{
    Q_OBJECT
private slots:
    void loadsTheSampleDevice();
    void loadedConfigurationStartsAnotherSessionAlike();
    void savingUnchangedSampleKeepsItByteForByte();
    void savingChangesOnlyPvalue();
    void loadingEdgeCases();
    void commandListFollowsCompleteParams_data();
    void commandListFollowsCompleteParams();
    void oneLineFileLoadsEveryElement();
    void malformedFiles_data();
    void malformedFiles();
    void failedSaveLeavesTheOldFile();
    void portSettingsWrittenBackOnOpen();
    void lastFileLog();
};

void TestParameterFiles::loadsTheSampleDevice()
{
    Fixture f;
    // The spy must exist before load() runs, so that the single emission is counted.
    QSignalSpy buttons(&f.session.files(), &ParameterFiles::buttonsLoaded);
    const LoadOutcome o = f.session.files().load(kExamples + "/wl260.txt");
    QVERIFY2(o.ok, qPrintable(o.error));
    QCOMPARE(o.title, QStringLiteral("WL-260 演示终端"));
    QCOMPARE(o.baudText, QStringLiteral("57600"));
    QCOMPARE(o.formatText, QStringLiteral("8N1"));
    QVERIFY(o.applyTcp);
    QCOMPARE(o.tcpIp, QString());
    QVERIFY(f.session.state().interfaceListShown);
    QCOMPARE(f.session.state().mainChannel, 1);
    QCOMPARE(f.session.state().activeChannel, 1);

    const QStringList v = f.values(f.session.lists().main);
    for (const char *expected : {"=", "0030=透明传输", "0031=192.168.1.100", "0032=8080", "0033=CMNET", "0034=240",
                                 "0036=TCP", "0040=57600", "0050=20.000", "0064=", "0091=WL2600001"})
        QVERIFY2(v.contains(QString::fromUtf8(expected)), expected);
    // The number list holds two bytes for each numbered row. Header rows are not counted, so its
    // length is twice the row count minus the three header rows.
    QCOMPARE(f.session.files().mainNumberList.size(), 2 * (f.session.lists().main.size() - 3)); // three header rows
    QVERIFY(f.session.files().mainNumberList.startsWith(QByteArray::fromHex("00300031")));
    // mid(1) drops the interface table's first row, so only the four numbered rows are compared.
    QCOMPARE(f.values(f.session.lists().interface).mid(1),
             (QStringList{"0080=1", "0081=1000", "0082=全部断开", "0083=20"}));
    // Four interface numbers at two bytes each give eight bytes, in the same order as the table.
    QCOMPARE(f.session.files().extensionNumberList, QByteArray::fromHex("0080008100820083"));
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.first().at(0).value<QVector<ButtonEntry>>().size(), 3);
}

void TestParameterFiles::loadedConfigurationStartsAnotherSessionAlike()
{
    // A station's units start from the configuration its plan loaded: the
    // session given it must be as if it had loaded the file itself.
    Fixture a, b;
    const LoadOutcome o = a.session.files().load(kExamples + "/wl260.txt");
    QVERIFY(o.ok);
    // loaded() packages what the first load produced, so b can be set up from it without reading
    // the file.
    const LoadedConfiguration loaded = a.session.files().loaded(o);
    QSignalSpy buttons(&b.session.files(), &ParameterFiles::buttonsLoaded);
    const LoadOutcome p = b.session.files().load(loaded);
    QCOMPARE(p.title, o.title);
    QCOMPARE(p.baudText, o.baudText);
    QCOMPARE(p.formatText, o.formatText);
    QCOMPARE(p.applyTcp, o.applyTcp);
    // Compares more columns than values() does: the hex value and onSet must match as well as the
    // text.
    auto rows = [](const ParameterTable &t) {
        QStringList out;
        for (int i = 0; i < t.size(); ++i)
            out << t.row(i).number + '=' + t.row(i).hexValue + '=' + t.row(i).valueText + '=' + t.row(i).onSet;
        return out;
    };
    QCOMPARE(rows(b.session.lists().main), rows(a.session.lists().main));
    QCOMPARE(rows(b.session.lists().interface), rows(a.session.lists().interface));
    QCOMPARE(b.session.files().mainNumberList, a.session.files().mainNumberList);
    QCOMPARE(b.session.files().extensionNumberList, a.session.files().extensionNumberList);
    QCOMPARE(b.session.state().interfaceListShown, true);
    QCOMPARE(b.session.state().mainChannel, a.session.state().mainChannel);
    // The path travels with the configuration, so b reports the sample's path even though it never
    // opened the file.
    QCOMPARE(b.session.files().path(), kExamples + "/wl260.txt");
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.first().at(0).value<QVector<ButtonEntry>>().size(), 3);

    // Copies share the document until one of them changes it.
    ParameterFile copy = loaded.file;
    copy.document()["Title"] = "changed";
    QCOMPARE(copy.text("Title"), QStringLiteral("changed"));
    QCOMPARE(loaded.file.text("Title"), o.title);
    QCOMPARE(b.session.files().document().text("Title"), o.title);
}

// Saving an unchanged load must reproduce the file exactly: key order, spacing, CRLF endings and
// GBK text.
void TestParameterFiles::savingUnchangedSampleKeepsItByteForByte()
{
    Fixture f;
    QVERIFY(f.session.files().load(kExamples + "/wl260.txt").ok);
    QString error;
    QVERIFY2(f.session.files().save(f.file("copy.txt"), &error), qPrintable(error));
    QCOMPARE(readBytes(f.file("copy.txt")), readBytes(kExamples + "/wl260.txt"));
}

void TestParameterFiles::savingChangesOnlyPvalue()
{
    Fixture f;
    QVERIFY(f.session.files().load(kExamples + "/wl260.txt").ok);
    ParameterTable &main = f.session.lists().main;
    // HEX:0078 is 120 decimal, replacing the sample's HEX:00F0, which is 240. Both hex and text
    // are set, as an edit would set them.
    main.setHexValue(main.findRow("0034"), "HEX:0078");
    main.setValueText(main.findRow("0034"), "120");
    f.session.lists().interface.setHexValue(1, "HEX:09"); // never saved
    QVERIFY(f.session.files().save(f.file("saved.txt"), nullptr));

    const QByteArray before = readBytes(kExamples + "/wl260.txt");
    const QByteArray after = readBytes(f.file("saved.txt"));
    QVERIFY(after.contains("\r\n"));
    QVERIFY(!after.contains("\\u")); // non-ASCII text written as it is
    QCOMPARE(gbk::decode(after).count(QStringLiteral("\r\n")), gbk::decode(before).count(QStringLiteral("\r\n")));
    QByteArray expected = before;
    // Only the PVALUE string of 0034 may differ; every other byte must match the sample.
    expected.replace("\"PVALUE\": \"HEX:00F0\"", "\"PVALUE\": \"HEX:0078\"");
    QCOMPARE(after, expected);

    // It loads back with the saved value and the text its OnGet gives.
    Fixture g;
    QVERIFY(g.session.files().load(f.file("saved.txt")).ok);
    // Only PVALUE was saved, so "120" comes from running the row's OnGet on HEX:0078 when the file
    // is loaded again.
    QVERIFY(g.values(g.session.lists().main).contains("0034=120"));
    QCOMPARE(g.session.lists().main.size(), main.size());
}

void TestParameterFiles::loadingEdgeCases()
{
    Fixture f;
    writeGbk(f.file("ext.txt"), QStringLiteral("{\"Params\":[%1]}").arg(entry("0080", "HEX:01", "", "GetU8()")));
    // The ExParamFile name carries spaces yet is still found, so it is trimmed and looked up
    // beside device.txt. Row 0031 has an empty value and a throwing ONGET, yet the load succeeds.
    // Row 0032's value 05 matches nothing in its list, which holds only 07, so its text is empty.
    // Row 0033's ONLIST contains "[" but is no list.
    const QString text = QStringLiteral("{\n\"ExParamFile\": \" ext.txt \",\n\"TcpConfigIP\": \"10.0.0.5\",\n"
                                        "\"Params\": [\n%1,\n%2,\n%3,\n%4,\n%5,\n%6\n],\n"
                                        "\"Buttons\": [{\"BNAME\":\"b\"}]\n}")
                             .arg(entry("0000", "HEX:01", "", "'zero'"), entry("", "", ""),
                                  entry("0031", "HEX:", "", "throw 'not evaluated'"),
                                  entry("0032", "HEX:05", "[[\\\"a\\\"],[\\\"07\\\"]]"),
                                  entry("0033", "HEX:01", "x=1; [0]", "'after'"), entry("0034", "HEX:02", "", "'lost'"));
    writeGbk(f.file("device.txt"), text);
    QSignalSpy buttons(&f.session.files(), &ParameterFiles::buttonsLoaded);
    const LoadOutcome o = f.session.files().load(f.file("device.txt"));
    QVERIFY(o.ok);
    // "[" in an ONLIST makes it a value list when loading; this one is none,
    // so loading stops there.
    QCOMPARE(f.values(f.session.lists().main), (QStringList{"0000=zero", "=", "0031=", "0032="}));
    // The number list leaves out both 0000 and the entry with no number; only 0031 and 0032
    // remain, at two bytes each.
    QCOMPARE(f.session.files().mainNumberList, QByteArray::fromHex("00310032")); // 0000 is never asked for
    QCOMPARE(f.session.state().mainChannel, 0); // ExParamChannel missing
    QCOMPARE(f.values(f.session.lists().interface), QStringList{"0080=1"}); // found beside the file
    QCOMPARE(o.tcpIp, QStringLiteral("10.0.0.5"));
    // A list cut short loads no commands.
    QCOMPARE(buttons.count(), 1);
    QVERIFY(buttons.first().at(0).value<QVector<ButtonEntry>>().isEmpty());
}

void TestParameterFiles::commandListFollowsCompleteParams_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("commands");
    // Each params string ends with a comma, because the Buttons member follows it in the template.
    QTest::newRow("complete") << QStringLiteral("\"Params\": [%1],").arg(entry("0001", "HEX:01", "", "GetU8()"))
                              << true << 2;
    QTest::newRow("empty list") << "\"Params\": [],"  << true << 2;
    // Not a parameter file (another program's JSON): refused, nothing
    // changes (-1 commands: none announced).
    QTest::newRow("no Params") << "\"name\": \"router\"," << false << -1;
    QTest::newRow("Params not a list") << "\"Params\": 7," << false << -1;
    QTest::newRow("Params of other things") << "\"Params\": [1, 2]," << false << -1;
    QTest::newRow("OnGet throws") << QStringLiteral("\"Params\": [%1],").arg(entry("0001", "HEX:01", "", "throw 'x'"))
                                  << true << 0;
    QTest::newRow("not JSON") << "\"Params\": [" << false << 0;
}

void TestParameterFiles::commandListFollowsCompleteParams()
{
    QFETCH(QString, params);
    QFETCH(bool, ok);
    QFETCH(int, commands);
    Fixture f;
    // The sample is loaded first, so there is a previous state that a refused load must keep and a
    // failed one must clear.
    QVERIFY(f.session.files().load(kExamples + "/wl260.txt").ok);
    writeGbk(f.file("other.txt"),
             QStringLiteral("{\n%1\n\"Buttons\": [{\"BNAME\":\"a\"}, {\"BNAME\":\"b\"}]\n}").arg(params));
    QSignalSpy buttons(&f.session.files(), &ParameterFiles::buttonsLoaded);
    // The bytes are captured before loading, to show that a refused file is not rewritten.
    const QByteArray onDisk = readBytes(f.file("other.txt"));
    const LoadOutcome outcome = f.session.files().load(f.file("other.txt"));
    QCOMPARE(outcome.ok, ok);
    if (commands < 0) {
        // Refused unread: it says what is missing, the list shown stays,
        // and the file is never written (the port write-back included).
        QVERIFY2(outcome.refused && outcome.error.contains(QStringLiteral("不是参数文件")), qPrintable(outcome.error));
        QVERIFY(outcome.error.contains(QStringLiteral("Params")));
        QCOMPARE(buttons.count(), 0);
        QCOMPARE(f.session.files().path(), kExamples + "/wl260.txt");
        QVERIFY(f.session.lists().main.size() > 0);
        QCOMPARE(readBytes(f.file("other.txt")), onDisk);
        return;
    }
    QVERIFY(!outcome.refused);
    // The previous device's commands are replaced, never kept.
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.first().at(0).value<QVector<ButtonEntry>>().size(), commands);
    // Reached only for a failed load that was not refused, which in these rows is the "not JSON"
    // case. Such a load clears both tables and the document.
    if (!ok) {
        // Nothing of the previous file is left to show, save or write back.
        QCOMPARE(f.session.lists().main.size(), 0);
        QCOMPARE(f.session.lists().interface.size(), 0);
        QVERIFY(!f.session.state().interfaceListShown);
        QVERIFY(!f.session.files().hasDocument());
    }
}

void TestParameterFiles::oneLineFileLoadsEveryElement()
{
    Fixture f;
    // Everything sits on one line with no newlines, and all three elements must still load.
    writeGbk(f.file("one.txt"), QStringLiteral("{\"Params\":[%1,%2,%3]}")
                                    .arg(entry("0001", "HEX:01", "", "GetU8()"), entry("0002", "HEX:02", "", "GetU8()"),
                                         entry("0003", "HEX:03", "", "GetU8()")));
    QVERIFY(f.session.files().load(f.file("one.txt")).ok);
    QCOMPARE(f.values(f.session.lists().main), (QStringList{"0001=1", "0002=2", "0003=3"}));
    // With no ExParamFile member, no interface list is shown, and the main channel is 1.
    QVERIFY(!f.session.state().interfaceListShown);
    QCOMPARE(f.session.state().mainChannel, 1);
}

void TestParameterFiles::malformedFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("not JSON") << "{\"Params\": [" << false << QStringList{};
    QTest::newRow("JSON but no object") << "[1,2]" << false << QStringList{};
    QTest::newRow("Params not an array") << "{\"Params\": \"x\"}" << false << QStringList{};
    // The rows follow the object's members a then b, so 0002 is loaded before 0001.
    QTest::newRow("Params an object")
        << QStringLiteral("{\"Params\": {\"a\": %1, \"b\": %2}}").arg(entry("0002", "HEX:02", "", "GetU8()"),
                                                                     entry("0001", "HEX:01", "", "GetU8()"))
        << true << QStringList{"0002=2", "0001=1"};
    // Wrong member types are tolerated: the numeric CMDID 17 becomes the text "17", and the array
    // PNAME and null PVALUE leave the text empty.
    QTest::newRow("members of the wrong type")
        << "{\"Title\": 5, \"Params\": [{\"CMDID\": 17, \"PNAME\": [1], \"PVALUE\": null}]}" << true
        << QStringList{"17="};
    // A single element that is not an object fails the whole load, and no rows are kept.
    QTest::newRow("an entry that is no object")
        << "{\"Params\": [{\"CMDID\": \"0001\"}, 3]}" << false << QStringList{};
    // The throwing OnGet on row 0002 stops loading there. The load still counts as ok, with only
    // 0001 kept.
    QTest::newRow("OnGet throws")
        << QStringLiteral("{\"Params\": [%1, %2, %3]}").arg(entry("0001", "HEX:01", "", "GetU8()"),
                                                             entry("0002", "HEX:02", "", "throw 'bad'"),
                                                             entry("0003", "HEX:03", "", "GetU8()"))
        << true << QStringList{"0001=1"};
}

void TestParameterFiles::malformedFiles()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QStringList, rows);
    Fixture f;
    writeGbk(f.file("bad.txt"), text);
    const LoadOutcome o = f.session.files().load(f.file("bad.txt"));
    QCOMPARE(o.ok, ok);
    // Failure messages name the file, so the full path must appear in the error.
    if (!ok)
        QVERIFY(o.error.contains(f.file("bad.txt")));
    QCOMPARE(f.values(f.session.lists().main), rows);
}

void TestParameterFiles::failedSaveLeavesTheOldFile()
{
    Fixture f;
    QVERIFY(f.session.files().load(kExamples + "/wl260.txt").ok);
    const QString target = f.file("keep.txt");
    // The target starts as a copy of the sample, so there is an old file whose bytes must survive
    // the failed save.
    QVERIFY(QFile::copy(kExamples + "/wl260.txt", target));
    const QByteArray old = readBytes(target);
    f.session.lists().main.setHexValue(f.session.lists().main.findRow("0034"), "HEX:0001");

    // A file-size limit makes every write past 100 bytes fail, as a full
    // disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool saved_ok = f.session.files().save(target, &error);
    // The limit is restored straight after the save, before any check that could end the test
    // early.
    setrlimit(RLIMIT_FSIZE, &saved);

    QVERIFY(!saved_ok);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readBytes(target), old);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{"keep.txt"}); // no leftovers
}

void TestParameterFiles::portSettingsWrittenBackOnOpen()
{
    Fixture f;
    const QString path = f.file("device.txt");
    QVERIFY(QFile::copy(kExamples + "/wl260.txt", path));
    // QFile::copy keeps the source's permissions, so the copy is made writable for the port
    // write-back.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(f.session.files().load(path).ok);
    PtyPair pty;
    // Opening the port writes Comport, Baudrate and ComOption back into the loaded file at once.
    f.session.toggleSerialPort(pty.slavePath(), "76800", "8N2");
    QVERIFY(f.session.channel().isSerialOpen());
    const QString text = gbk::decode(readBytes(path));
    QVERIFY(text.contains(QStringLiteral("\"Comport\": \"%1\"").arg(pty.slavePath())));
    QVERIFY(text.contains(QStringLiteral("\"Baudrate\": \"76800\"")));
    QVERIFY(text.contains(QStringLiteral("\"ComOption\": \"8N2\"")));
    QVERIFY(text.contains(QStringLiteral("WL-260 演示终端")));

    // Only the three port keys: a value edited (or read) in memory and
    // saved under another name does not reach the loaded file.
    const int row = f.session.lists().main.findRow("0034");
    // An entry of 77 is stored as HEX:004D, because 0x4D is 77.
    QVERIFY(f.session.editor().textChanged(row, "77"));
    QString error;
    QVERIFY2(f.session.files().save(f.file("copy.txt"), &error), qPrintable(error));
    QVERIFY(gbk::decode(readBytes(f.file("copy.txt"))).contains(QStringLiteral("HEX:004D")));
    f.session.toggleSerialPort(pty.slavePath(), "76800", "8N2"); // closes
    f.session.toggleSerialPort(pty.slavePath(), "9600", "8N1");
    QVERIFY(f.session.channel().isSerialOpen());
    const QString after = gbk::decode(readBytes(path));
    QVERIFY(after.contains(QStringLiteral("\"Baudrate\": \"9600\"")));
    QVERIFY(!after.contains(QStringLiteral("HEX:004D")));
    // Only the baud rate and format change between the two opens. The rest of the file, including
    // the Comport path, stays as the first write-back left it.
    QCOMPARE(after, QString(text).replace(QStringLiteral("\"Baudrate\": \"76800\""), QStringLiteral("\"Baudrate\": \"9600\""))
                        .replace(QStringLiteral("\"ComOption\": \"8N2\""), QStringLiteral("\"ComOption\": \"8N1\"")));

    // A provisioning run leaves its input alone.
    Fixture g;
    // With write-back turned off, opening a port leaves the loaded file's bytes unchanged.
    g.session.setPortWriteBack(false);
    const QByteArray before = readBytes(path);
    QVERIFY(g.session.files().load(path).ok);
    PtyPair other;
    g.session.toggleSerialPort(other.slavePath(), "9600", "8N1");
    QVERIFY(g.session.channel().isSerialOpen());
    QCOMPARE(readBytes(path), before);
}

void TestParameterFiles::lastFileLog()
{
    Fixture f;
    const QString old = QDir::currentPath();
    // The tests read and write lastfile.log relative to the current directory, so the working
    // directory is moved into the temporary one.
    QDir::setCurrent(f.dir.path());
    QVERIFY(ParameterFiles::lastFile().isEmpty());
    QVERIFY(ParameterFiles::rememberLastFile(QStringLiteral("/设备/wl260.txt")));
    // The path is stored GBK-encoded with no line ending.
    QCOMPARE(readBytes("lastfile.log"), gbk::encode(QStringLiteral("/设备/wl260.txt")));
    QCOMPARE(ParameterFiles::lastFile(), QStringLiteral("/设备/wl260.txt"));
    // A trailing CRLF in the log is stripped when it is read back.
    writeGbk("lastfile.log", QStringLiteral("/a/b.txt\r\n"));
    QCOMPARE(ParameterFiles::lastFile(), QStringLiteral("/a/b.txt"));
    QDir::setCurrent(old);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestParameterFiles)
#include "tst_parameterfiles.moc"
