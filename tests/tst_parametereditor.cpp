/*
 * Tests the parameter editor and the helpers beside it: the hex value codecs, the float-to-hex
 * encoder, and the polling text composer. Each editor test builds a Fixture: a Session with the
 * sample script loaded, its pump disabled, both channels set to 1, and one row in the main list.
 * The editor is then driven through openRowEditor, textChanged, keyReleased, choiceMade or
 * refusal. The checks read the stored row back (its hexValue, valueText and pending mark), so
 * every outcome is seen through the session's lists rather than through the editor.
 */
#include "params/ParameterEditor.h"
#include "params/ParameterTable.h"
#include "params/ValueCodec.h"
#include "consoles/PollingText.h"
#include "session/Session.h"

#include <QtTest>

namespace {

// Builds a row whose name is derived from its number; onGet and onSet default to empty, and every
// other field keeps its default.
ParameterRow makeRow(const QString &number, const QString &hexValue, const QString &onList,
                     const QString &onGet = {}, const QString &onSet = {})
{
    ParameterRow r;
    r.number = number;
    r.name = QStringLiteral("参数") + number;
    r.hexValue = hexValue;
    r.onList = onList;
    r.onGet = onGet;
    r.onSet = onSet;
    return r;
}

// A session with the sample device script and one row in the main list.
struct Fixture
{
    Session session;
    // Declared after session so that it is constructed after it, because members initialise in
    // declaration order; the editor holds the session's lists, script and state from construction
    // on.
    ParameterEditor editor{session.lists(), session.script(), session.state()};

    explicit Fixture(const ParameterRow &row, int accessLevel = 1)
    {
        QString error;
        session.loadScriptFile(QStringLiteral(DTU_EXAMPLES "/script.js"), &error);
        session.pump().setEnabled(false);
        // Equal main and active channels make activeList() resolve to the main list (see
        // activeList), so row 0 is the one the editor works on.
        session.state().mainChannel = session.state().activeChannel = 1;
        session.state().accessLevel = AccessLevel(accessLevel);
        session.lists().main.appendRow(row);
    }
    // Read afresh from the main list each time, so it shows what the editor has just stored.
    const ParameterRow &row() const { return session.lists().main.row(0); }
};

} // namespace

// These registrations let QTest::addColumn and QFETCH carry ParameterRow and the query vector as
// data columns.
Q_DECLARE_METATYPE(ParameterRow)
Q_DECLARE_METATYPE(QVector<PollingQuery>)

namespace {

// A value list as two parallel arrays, display texts and hex codes, paired by position: the second
// text goes with "01".
const QString kOnOff = QStringLiteral("[[\"关\",\"开\"],[\"00\",\"01\"]]");

} // namespace

class TestParameterEditor : public QObject
{
    Q_OBJECT
private slots:
    void codecs_data();
    void codecs();
    void singleToHex_data();
    void singleToHex();
    void openDecides_data();
    void openDecides();
    void typingFilter();
    void choiceStoresHexAndText();
    void encode_data();
    void encode();
    void suppressIsOneShot();
    void keyReleaseStoresEmptyValue();
    void pendingHasNoRepeats();
    void activeList();
    void refusals_data();
    void refusals();
    void pollingText_data();
    void pollingText();
};

void TestParameterEditor::codecs_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("asString");
    QTest::addColumn<QString>("asSingle");
    // Singles print with three decimals from the first four bytes: 414243000000 reads as
    // 0x41424300, which is about 12.141. The string stops at the zero bytes, so the result is
    // "ABC".
    QTest::newRow("ABC then zeros") << "414243000000" << "ABC" << "12.141";
    // A short hex is read as if zero-padded on the right: 4120 gives the same 10.000 as 41200000.
    QTest::newRow("short single") << "4120" << "A " << "10.000";
    QTest::newRow("ten") << "41200000" << "A " << "10.000";
    QTest::newRow("empty") << "" << "" << "0.000";
    QTest::newRow("gbk text") << "B2CECAFD" << "参数" << "-0.000";
    QTest::newRow("extra pairs ignored") << "3FC0000012" << QString("?" + QString(QChar(0xFFFD))) << "1.500";
}

void TestParameterEditor::codecs()
{
    QFETCH(QString, hex);
    QFETCH(QString, asString);
    QFETCH(QString, asSingle);
    QCOMPARE(valuecodec::decodeHexSingle(hex), asSingle);
    QCOMPARE(valuecodec::decodeHexString(hex), asString);
}

void TestParameterEditor::singleToHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("hex");
    // The text must parse whole; the result is eight upper-case hex digits of the IEEE single, so
    // 1.5 gives 3FC00000 and 1e1 gives the same bits as 10.
    QTest::newRow("10") << "10" << true << "41200000";
    QTest::newRow("1.5") << "1.5" << true << "3FC00000";
    QTest::newRow("negative") << "-2" << true << "C0000000";
    QTest::newRow("exponent") << "1e1" << true << "41200000";
    QTest::newRow("leading point") << ".5" << true << "3F000000";
    QTest::newRow("letters") << "abc" << false << "";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("trailing junk") << "1.5x" << false << "";
}

void TestParameterEditor::singleToHex()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, hex);
    QString out;
    QCOMPARE(valuecodec::singleToHex(text, &out), ok);
    if (ok)
        QCOMPARE(out, hex);
}

void TestParameterEditor::openDecides_data()
{
    QTest::addColumn<ParameterRow>("row");
    QTest::addColumn<int>("accessLevel");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("message");
    // Fields that the view's mode does not use are not compared; a Choice compares only its
    // selection, and a Text compares its length, mask and text.
    const int hidden = EditorView::Hidden, text = EditorView::Text, choice = EditorView::Choice;
    QTest::newRow("value list selects by hex")
        << makeRow("0030", "HEX:01", kOnOff) << 1 << choice << 1 << 0 << "" << "" << false;
    // Both "a" and "b" map to 01, and the later one (index 1) is selected.
    QTest::newRow("value list, last duplicate wins")
        << makeRow("0030", "HEX:01", "[[\"a\",\"b\",\"c\"],[\"01\",\"01\",\"02\"]]") << 1 << choice << 1 << 0 << ""
        << "" << false;
    // 0A does not match 0a, so nothing is selected (-1).
    QTest::newRow("value list, case counts")
        << makeRow("0030", "HEX:0A", "[[\"a\"],[\"0a\"]]") << 1 << choice << -1 << 0 << "" << "" << false;
    // A value list that does not parse falls back to a text editor and carries a message.
    QTest::newRow("broken value list opens as text")
        << makeRow("0030", "HEX:01", "[[\"a\"") << 1 << text << -1 << 0 << "" << "" << true;
    // An empty OnList gives a limit of 199 with no mask, while an OnList without Length (next
    // rows) gives 0.
    QTest::newRow("empty OnList: 199, any")
        << makeRow("0035", "", "") << 1 << text << -1 << 199 << "" << "" << false;
    // OnGet decodes HEX:1F90 as 0x1F90 = 8080, shown as the text.
    QTest::newRow("Length and Mask")
        << makeRow("0032", "HEX:1F90", "Length=8;Mask='0123456789';", "GetU16()") << 1 << text << -1 << 8
        << "0123456789" << "8080" << false;
    QTest::newRow("no Length: no limit")
        << makeRow("0032", "", "Mask='01';") << 1 << text << -1 << 0 << "01" << "" << false;
    QTest::newRow("OnList error ignored")
        << makeRow("0032", "", "NoSuchCall();") << 1 << text << -1 << 0 << "" << "" << false;
    QTest::newRow("GetFloat marker")
        << makeRow("0050", "HEX:4120", "", "GetFloat()") << 1 << text << -1 << 199 << "" << "10.000" << false;
    QTest::newRow("GetStr marker")
        << makeRow("0033", "HEX:414243000000", "", "GetStr()") << 1 << text << -1 << 199 << "" << "ABC" << false;
    // OnGet is a literal here, yet the text stays empty because the value holds no bytes.
    QTest::newRow("HEX: alone shows nothing")
        << makeRow("0033", "HEX:", "", "'never'") << 1 << text << -1 << 199 << "" << "" << false;
    QTest::newRow("OnGet error leaves it empty")
        << makeRow("0033", "HEX:01", "", "throw 'x'") << 1 << text << -1 << 199 << "" << "" << false;
    // Row 0091 is hidden below access level 2; at level 2 it opens like any other row.
    QTest::newRow("0091 locked at level 1")
        << makeRow("0091", "HEX:41", "") << 1 << hidden << -1 << 0 << "" << "" << false;
    QTest::newRow("0091 open at level 2")
        << makeRow("0091", "HEX:4100", "", "GetStr()") << 2 << text << -1 << 199 << "" << "A" << false;
    // A row with an empty number is a header and stays hidden at any level.
    QTest::newRow("header row") << makeRow("", "", "") << 2 << hidden << -1 << 0 << "" << "" << false;
}

void TestParameterEditor::openDecides()
{
    QFETCH(ParameterRow, row);
    QFETCH(int, accessLevel);
    QFETCH(int, mode);
    QFETCH(int, selected);
    QFETCH(int, maxLength);
    QFETCH(QString, allowed);
    QFETCH(QString, text);
    QFETCH(bool, message);
    Fixture f(row, accessLevel);
    // hasText is checked to follow whether the decoded text is non-empty.
    const EditorView v = f.editor.openRowEditor(0);
    QCOMPARE(int(v.mode), mode);
    QCOMPARE(!v.message.isEmpty(), message);
    if (mode == EditorView::Choice) {
        QCOMPARE(v.selectedItem, selected);
        QVERIFY(!v.items.isEmpty());
    }
    if (mode == EditorView::Text) {
        QCOMPARE(v.maxLength, maxLength);
        QCOMPARE(v.allowedChars, allowed);
        QCOMPARE(v.text, text);
        QCOMPARE(v.hasText, !text.isEmpty());
    }
}

void TestParameterEditor::typingFilter()
{
    Fixture f(makeRow("0032", "", "Length=8;Mask='0123456789';"));
    f.editor.openRowEditor(0);
    // The mask limits typed characters, but backspace (0x08) passes even though it is not in the
    // mask.
    QVERIFY(f.editor.acceptsKey('7'));
    QVERIFY(!f.editor.acceptsKey('a'));
    QVERIFY(f.editor.acceptsKey(QChar(0x08)));
    Fixture any(makeRow("0035", "", ""));
    any.editor.openRowEditor(0);
    QVERIFY(any.editor.acceptsKey('a'));
}

void TestParameterEditor::choiceStoresHexAndText()
{
    Fixture f(makeRow("0030", "HEX:01", kOnOff));
    // HEX:01 preselects index 1; choosing by display text stores that text's code, here 00, and
    // marks the row pending.
    QCOMPARE(f.editor.openRowEditor(0).selectedItem, 1);
    QVERIFY(f.editor.choiceMade(0, QStringLiteral("关")));
    QCOMPARE(f.row().hexValue, QStringLiteral("HEX:00"));
    QCOMPARE(f.row().valueText, QStringLiteral("关"));
    QVERIFY(f.session.lists().isPending(f.session.lists().main, "0030"));
}

void TestParameterEditor::encode_data()
{
    QTest::addColumn<QString>("onSet");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("hexValue");
    // On a refused text the stored hex keeps its old HEX:0102 (see the row below).
    QTest::newRow("SetFloat") << "SetFloat()" << "1.5" << true << "HEX:3FC00000";
    QTest::newRow("SetFloat not a number") << "SetFloat()" << "abc" << false << "HEX:0102";
    QTest::newRow("SetStr") << "SetStr()" << "AB" << true << "HEX:4142";
    QTest::newRow("SetStr GBK") << "SetStr()" << "参" << true << "HEX:B2CE";
    // The script encodes 240 as the two bytes 00 F0.
    QTest::newRow("script") << "SetU16()" << "240" << true << "HEX:00F0";
    QTest::newRow("script error") << "SetU16()" << "x" << false << "HEX:0102";
    // Each "NaN", in any case, becomes 00 and other characters are kept: '0a' + 'NaN' + 'nan'
    // gives 0a0000.
    QTest::newRow("NaN any case") << "'0aNaNnan'" << "1" << true << "HEX:0a0000";
    // The typed quote and backslash reach the script's ascinput unchanged, so the comparison holds
    // and 01 is stored.
    QTest::newRow("quotes reach the script")
        << "ascinput == 'a\"b\\\\c' ? '01' : '02'" << "a\"b\\c" << true << "HEX:01";
}

void TestParameterEditor::encode()
{
    QFETCH(QString, onSet);
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    QFETCH(QString, hexValue);
    Fixture f(makeRow("0034", "HEX:0102", "", "", onSet));
    // A non-empty old text shows that the typed text replaces it even when the edit is refused.
    f.session.lists().main.setValueText(0, QStringLiteral("old"));
    QCOMPARE(f.editor.textChanged(0, typed), stored);
    QCOMPARE(f.row().hexValue, hexValue);
    // A refused text is shown as typed (never as a value it did not give),
    // marked, and kept from the device until it is mended.
    QCOMPARE(f.row().valueText, typed);
    QVERIFY(f.session.lists().isPending(f.session.lists().main, "0034"));
    // A refused edit is recorded exactly when nothing was stored.
    QCOMPARE(f.editor.refusedEdit(f.session.lists().main, "0034").isEmpty(), stored);
}

void TestParameterEditor::suppressIsOneShot()
{
    Fixture f(makeRow("0034", "HEX:0102", "", "", "SetStr()"));
    // The flag swallows one change: the first call stores nothing and marks nothing, and the
    // second call stores normally.
    f.editor.suppressEditChange = true;
    QVERIFY(!f.editor.textChanged(0, "AB"));
    QCOMPARE(f.row().hexValue, QStringLiteral("HEX:0102"));
    QVERIFY(!f.session.lists().isPending(f.session.lists().main, "0034"));
    QVERIFY(f.editor.textChanged(0, "AB"));
    QCOMPARE(f.row().hexValue, QStringLiteral("HEX:4142"));
}

void TestParameterEditor::keyReleaseStoresEmptyValue()
{
    Fixture f(makeRow("0034", "HEX:0102", "", "", "SetStr()"));
    QVERIFY(!f.editor.textChanged(0, QString())); // a change to empty stores nothing
    QCOMPARE(f.row().hexValue, QStringLiteral("HEX:0102"));
    f.editor.suppressEditChange = true; // not consulted on key release
    // Unlike textChanged, a key release with empty text stores an empty value, HEX:, and clears
    // the shown text.
    QVERIFY(f.editor.keyReleased(0, QString()));
    QCOMPARE(f.row().hexValue, QStringLiteral("HEX:"));
    QCOMPARE(f.row().valueText, QString());
}

void TestParameterEditor::pendingHasNoRepeats()
{
    // The number is lower case, and pending is later asked for in upper case.
    Fixture f(makeRow("004c", "", "", "", "SetStr()"));
    f.editor.textChanged(0, "A");
    f.editor.textChanged(0, "B");
    // Adding 004C after two edits of 004c leaves one entry, kept in its first spelling, so pending
    // numbers compare without case.
    f.session.lists().addPending(f.session.lists().main, "004C");
    QCOMPARE(f.session.lists().pending(), QStringList{"004c"});
    QVERIFY(f.session.lists().main.data(f.session.lists().main.index(0, 1), ParameterTable::IsPendingRole).toBool());
    // Clearing pending also removes the row's blue mark.
    f.session.lists().clearPending();
    QVERIFY(!f.session.lists().main.data(f.session.lists().main.index(0, 1), ParameterTable::IsPendingRole).toBool());
}

void TestParameterEditor::activeList()
{
    Fixture f(makeRow("0034", "", ""));
    f.session.state().interfaceListShown = true;
    f.session.state().mainChannel = 1;
    f.session.state().activeChannel = 1;
    QCOMPARE(f.editor.activeList(), &f.session.lists().main);
    f.session.state().activeChannel = 0;
    QCOMPARE(f.editor.activeList(), &f.session.lists().interface);
    f.session.state().mainChannel = 0; // both hold: the interface list wins
    QCOMPARE(f.editor.activeList(), &f.session.lists().interface);
    f.session.state().mainChannel = 1;
    // A channel that matches neither list leaves no active list: the row opens hidden and typed
    // text is not stored.
    f.session.state().activeChannel = -1;
    QCOMPARE(f.editor.activeList(), nullptr);
    QCOMPARE(int(f.editor.openRowEditor(0).mode), int(EditorView::Hidden));
    QVERIFY(!f.editor.textChanged(0, "1"));
}

void TestParameterEditor::pollingText_data()
{
    QTest::addColumn<QVector<PollingQuery>>("queries");
    QTest::addColumn<QString>("text");
    // Twelve default queries; with() overrides the chosen slots and leaves the others as they are.
    QVector<PollingQuery> twelve(12);
    auto with = [&](std::initializer_list<std::pair<int, PollingQuery>> set) {
        QVector<PollingQuery> q = twelve;
        for (const auto &p : set)
            q[p.first] = p.second;
        return q;
    };
    // A ticked query gives @C= and its text, then V1 when its CRC flag is set, then @D=1S.
    QTest::newRow("one with CRC") << with({{0, {true, "01030000000A", true}}}) << "@C=01030000000AV1@D=1S";
    // Slot 2 is not ticked and is left out despite its CRC flag; the output follows slot order, 1
    // then 4.
    QTest::newRow("two rows") << with({{1, {true, "A", false}}, {4, {true, "B", false}}, {2, {false, "C", true}}})
                              << "@C=A@D=1S@C=B@D=1S";
    // A ticked query with empty text still emits its markers.
    QTest::newRow("empty string") << with({{11, {true, "", false}}}) << "@C=@D=1S";
    QTest::newRow("nothing ticked") << twelve << "";
}

void TestParameterEditor::pollingText()
{
    QFETCH(QVector<PollingQuery>, queries);
    QFETCH(QString, text);
    QCOMPARE(composePollingText(queries), text);
}

void TestParameterEditor::refusals_data()
{
    QTest::addColumn<ParameterRow>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason"); // empty: taken
    const ParameterRow choice = makeRow("0036", "HEX:01", "[[\"UDP\", \"TCP\"], [\"00\", \"01\"]]");
    const ParameterRow port = makeRow("0032", "HEX:1F90", "Length=5;Mask='0123456789';", "GetU16()", "SetU16()");
    const ParameterRow apn = makeRow("0033", "HEX:41", "Length=8;", "GetStr()", "SetStr()");
    const ParameterRow scale = makeRow("0050", "HEX:41A00000", "Length=10;Mask='0123456789.-';", "GetFloat()", "SetFloat()");
    const ParameterRow address = makeRow("0031", "HEX:C0A80164", "Length=15;Mask='0123456789.';", "GetIP()", "SetIP()");
    QTest::newRow("choice") << choice << "TCP" << "";
    // Choices match by exact text, so "tcp" is refused.
    QTest::newRow("no such choice") << choice << "tcp" << "没有选项";
    QTest::newRow("whole number") << port << "8080" << "";
    QTest::newRow("exponent") << port << "1e3" << "不允许的字符";
    QTest::newRow("trailing letter") << port << "12a" << "不允许的字符";
    // The limit is 5, so six digits are refused before any script runs.
    QTest::newRow("too long") << port << "123456" << "超过 5 个字符";
    // 99999 fits the mask and the length, so the refusal comes from the script's SetU16.
    QTest::newRow("out of the script's range") << port << "99999" << "out of range";
    // Eight characters equal the limit of 8 and are taken.
    QTest::newRow("text at its length") << apn << "CMNET123" << "";
    QTest::newRow("text too long") << apn << "CMNET1234" << "超过 8 个字符";
    QTest::newRow("float") << scale << "-2.5" << "";
    QTest::newRow("no float") << scale << "1.2.3" << "不是数字";
    QTest::newRow("address") << address << "10.0.0.1" << "";
    QTest::newRow("no address") << address << "10.0.1" << "not an address";
    const ParameterRow packet = makeRow("004C", "HEX:", "Mask='0123456789ABCDEFabcdef';", "GetHex()", "SetHex()");
    QTest::newRow("hex") << packet << "0A1B" << "";
    // Three hex digits do not make whole bytes.
    QTest::newRow("odd hex") << packet << "ABC" << "不是偶数";
    // The emoji has no GBK encoding, so the text cannot be stored as bytes.
    QTest::newRow("character without GBK") << apn << QStringLiteral("A😀") << "GBK";
}

void TestParameterEditor::refusals()
{
    QFETCH(ParameterRow, row);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    Fixture f(row);
    // Kept to show afterwards that refusal() only checks and changes nothing.
    const QString before = f.row().hexValue;
    const QString why = f.editor.refusal(f.session.lists().main, 0, text);
    // An expected reason is matched as a substring of the returned message.
    if (reason.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(reason), qPrintable(why));
    // Checking never changes the row or marks it.
    QCOMPARE(f.row().hexValue, before);
    QVERIFY(f.session.lists().pending().isEmpty());
}

// No widgets are built, so the test runs without a GUI.
QTEST_GUILESS_MAIN(TestParameterEditor)
#include "tst_parametereditor.moc"
