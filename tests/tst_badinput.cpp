/*
 * Random bytes and random text, drawn from fixed seeds, go through the reply checks, the parameter
 * record parser, the Modbus reply judge and the file and list parsers. Each check asserts only
 * that a result stays within its allowed range or size, and that the parser does not crash. Each
 * test builds its own generator, so the same inputs come up on every run. The record test first
 * builds a Session whose main list has four rows with different getters, so that random records
 * can land on real rows.
 */
#include "link/GbkText.h"
#include "link/HexCodec.h"
#include "params/ParameterFile.h"
#include "params/ParameterIo.h"
#include "params/ValueCodec.h"
#include "protocol/CommandFrame.h"
#include "rtu/ModbusFrames.h"
#include "session/Session.h"

#include <QRandomGenerator>
#include <QtTest>

// Whatever a device sends or a file holds, the parsers answer without
// crashing or reading past their input. Random inputs from a fixed seed,
// shaped to get past the first checks (header, CRC) often enough.
class TestBadInput : public QObject
{
    Q_OBJECT
private slots:
    void replyChecksTakeAnyBytes();
    void recordsTakeAnyBytes();
    void modbusRepliesTakeAnyBytes();
    void filesAndListsTakeAnyText();
    // Inputs the fuzz targets under fuzz/ found, each with the verdict it
    // must get.
};

namespace {

QByteArray randomBytes(QRandomGenerator &rng, int maxSize)
{
    // The length is drawn from 0..maxSize inclusive, so empty arrays are tested too; a maxSize of
    // 40 gives 0 to 40 bytes.
    QByteArray b(int(rng.bounded(maxSize + 1)), '\0');
    for (char &c : b)
        c = char(rng.bounded(256));
    return b;
}

} // namespace

void TestBadInput::replyChecksTakeAnyBytes()
{
    QRandomGenerator rng(20261212);
    for (int i = 0; i < 20000; ++i) {
        QByteArray reply = randomBytes(rng, 40);
        if (i % 2)
            reply.prepend("\xAA\x55", 2); // get past the header check
        // The prefix length is 0..3, and the same length also sizes the prefix passed to dataReply
        // below.
        const int prefix = int(rng.bounded(4));
        const bool mask = i % 3;
        const int ack = frame::checkAcknowledge(reply, prefix, mask);
        // The acknowledge check must answer 0 or a negative code no lower than BadChecksum.
        QVERIFY(ack <= 0 && ack >= BadChecksum);
        const int byte = frame::readReplyByte(reply, 0xE004, mask);
        // Gives either a byte value up to 255 or an error code no lower than WrongReplyCode.
        QVERIFY(byte <= 255 && byte >= WrongReplyCode);
        QByteArray data;
        frame::dataReply(reply, QByteArray(prefix, '\x01'), i % 5 == 0, 0xE025, mask, &data);
        // Data taken from a reply can never be longer than the reply itself.
        QVERIFY(data.size() <= reply.size());
    }
}

void TestBadInput::recordsTakeAnyBytes()
{
    Session session;
    session.pump().setEnabled(false);
    session.state().mainChannel = session.state().activeChannel = 1;
    session.script().evaluate("function Echo() { return hexinput; }");
    for (int n = 1; n <= 4; ++n) {
        ParameterRow r;
        r.number = QStringLiteral("000%1").arg(n);
        // Row 1 uses GetStr, row 2 uses GetFloat, and rows 3 and 4 use Echo, which returns
        // hexinput unchanged; only row 4 has a value list.
        r.onGet = n == 1 ? QStringLiteral("GetStr()") : n == 2 ? QStringLiteral("GetFloat()") : QStringLiteral("Echo()");
        r.onList = n == 4 ? QStringLiteral("[[\"a\"],[\"01\"]]") : QString();
        session.lists().main.appendRow(r);
    }
    QRandomGenerator rng(7);
    for (int i = 0; i < 3000; ++i) {
        QByteArray data = randomBytes(rng, 30);
        if (data.size() >= 4) {
            // Byte 2 is zeroed and byte 3 is set to 1..4, so the record's number bytes match one
            // of the rows 0001..0004 built above.
            data[2] = 0;
            data[3] = char(1 + rng.bounded(4)); // a number the list has
        }
        session.parameters().applyParameterRecords(data);
    }
    // No record may add rows to the list or remove them.
    QCOMPARE(session.lists().main.size(), 4);
}

void TestBadInput::modbusRepliesTakeAnyBytes()
{
    QRandomGenerator rng(11);
    for (int i = 0; i < 20000; ++i) {
        QByteArray reply = randomBytes(rng, 60);
        // On odd rounds the last two bytes are replaced with the Modbus CRC of the rest, so half
        // the replies pass the CRC check; a 10-byte reply becomes 8 random bytes plus 2 CRC bytes.
        if (i % 2 && reply.size() > 2)
            reply = reply.left(reply.size() - 2) + hex::modbusCrcBytes(reply.left(reply.size() - 2));
        for (const QByteArray &request : {modbusframe::readRequest(1), modbusframe::writeRequest(1, 2, true)}) {
            const modbusframe::Judged judged = modbusframe::judge(reply, request);
            QVERIFY(judged.frameSize <= reply.size());
            // parseBlock runs only on a reply judged Ok for the read request.
            if (judged.result.kind == modbusframe::Result::Ok && !modbusframe::isWrite(request))
                modbusframe::parseBlock(reply);
        }
    }
}

void TestBadInput::filesAndListsTakeAnyText()
{
    QRandomGenerator rng(3);
    // The pieces mix JSON punctuation, key names, a non-ASCII word, escapes, a lone backslash and
    // a lone quote, so joined text ranges from well-formed to broken.
    const QString pieces[] = {"{", "}", "[", "]", "\"Params\"", "\"CMDID\"", ":", ",", "\"x\"", "1", "null",
                              "\"PVALUE\"", "\"HEX:0\"", "参数", "\\u0000", "\\", "\""};
    for (int i = 0; i < 5000; ++i) {
        QString text;
        // Between 0 and 29 pieces are joined, so empty text is tested too.
        const int parts = int(rng.bounded(30));
        for (int k = 0; k < parts; ++k)
            text += pieces[rng.bounded(int(std::size(pieces)))];
        ParameterFile file;
        // The accessors are called only after a successful parse.
        if (file.parse(text, nullptr)) {
            file.params();
            file.buttons();
            file.text("Title");
            file.integer("ExParamChannel");
        }
        ValueList list;
        if (ValueList::parse(text, &list, nullptr))
            list.indexOfLastHexValue(QStringLiteral("HEX:01"));
        valuecodec::decodeHexString(text);
        valuecodec::decodeHexSingle(text);
        QString hex;
        valuecodec::singleToHex(text, &hex);
        gbk::decode(gbk::encode(text));
    }
}

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_badinput.moc"
