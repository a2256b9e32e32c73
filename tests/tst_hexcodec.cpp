/*
 * Table-driven checks of the hex helpers that frames are built from: byte and word to hex text or
 * bytes, hex text back to bytes and integers, the 16-bit sum and its mask, the Modbus CRC, and
 * command codes parsed from text. Each *_data function adds named rows, and its partner fetches
 * them and compares with QCOMPARE, so a new case is one more newRow line. Several rows pin lenient
 * parsing: blanks and non-digits count as zero, an odd last digit is dropped and extra digits wrap
 * instead of failing.
 */
#include "link/HexCodec.h"

#include <QtTest>

class TestHexCodec : public QObject
{
    Q_OBJECT
private slots:
    void byteToHex_data();
    void byteToHex();
    void textForms_data();
    void textForms();
    void hexToInt_data();
    void hexToInt();
    void hexTextToBytes_data();
    void hexTextToBytes();
    void wordToBytes_data();
    void wordToBytes();
    void checksum_data();
    void checksum();
    void maskIsItsOwnInverse();
    void modbusCrc_data();
    void modbusCrc();
    void commandCode_data();
    void commandCode();
};

void TestHexCodec::byteToHex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00";
    QTest::newRow("ten") << 0x0A << "0A";
    QTest::newRow("max") << 255 << "FF";
    QTest::newRow("mixed") << 0xE0 << "E0";
}

void TestHexCodec::byteToHex()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(hex::byteToHex(value), text);
}

void TestHexCodec::textForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("hexText");
    QTest::addColumn<QString>("traceText");
    QTest::newRow("empty") << QByteArray() << "" << "";
    // bytesToTraceText ends every byte with a space, so two bytes give "XX YY " with a trailing
    // blank; an empty array gives an empty string in both forms.
    QTest::newRow("zero byte kept") << QByteArray::fromHex("0041") << "0041" << "00 41 ";
    QTest::newRow("frame head") << QByteArray::fromHex("aa550004") << "AA550004" << "AA 55 00 04 ";
    QTest::newRow("all high") << QByteArray::fromHex("ff80") << "FF80" << "FF 80 ";
}

void TestHexCodec::textForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, hexText);
    QFETCH(QString, traceText);
    QCOMPARE(hex::bytesToHexText(bytes), hexText);
    QCOMPARE(hex::bytesToTraceText(bytes), traceText);
    // Parsing the plain hex form back must give the original bytes, so the two forms stay inverse
    // for even-length text.
    QCOMPARE(hex::hexTextToBytes(hexText), bytes);
}

void TestHexCodec::hexToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("value");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("upper") << "E00E" << 0xE00E;
    QTest::newRow("lower") << "e00e" << 0xE00E;
    // Each character is one digit and a blank is worth 0: " 1" is 0x01 while "1 " is 0x10.
    QTest::newRow("blank counts zero") << " 1" << 1;
    QTest::newRow("blank in middle") << "1 " << 0x10;
    QTest::newRow("eight digits negative") << "FFFFFFFF" << -1;
    QTest::newRow("eight digits 8 first") << "80000000" << qint32(0x80000000u);
    // Only the low 32 bits are kept: the first digit of 123456789 is shifted out, leaving
    // 0x23456789.
    QTest::newRow("nine digits wrap") << "123456789" << 0x23456789;
    QTest::newRow("non-digit counts zero") << "1G" << 0x10;
}

void TestHexCodec::hexToInt()
{
    QFETCH(QString, text);
    QFETCH(qint32, value);
    QCOMPARE(hex::hexToInt(text), value);
}

void TestHexCodec::hexTextToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("pair") << "AA55" << QByteArray::fromHex("aa55");
    QTest::newRow("odd last dropped") << "ABC" << QByteArray::fromHex("ab");
    QTest::newRow("one char") << "A" << QByteArray();
    QTest::newRow("none") << "" << QByteArray();
    QTest::newRow("lower case") << "0a1b" << QByteArray::fromHex("0a1b");
    // No separators: "AA 55" is the pairs "AA" and " 5", the last 5 dropped.
    QTest::newRow("blank is a digit") << "AA 55" << QByteArray::fromHex("aa05");
}

void TestHexCodec::hexTextToBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(hex::hexTextToBytes(text), bytes);
}

void TestHexCodec::wordToBytes_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("00F0") << 0x00F0 << QByteArray::fromHex("00f0");
    QTest::newRow("E050") << 0xE050 << QByteArray::fromHex("e050");
}

void TestHexCodec::wordToBytes()
{
    QFETCH(int, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(hex::wordToBytes(quint16(value)), bytes);
}

void TestHexCodec::checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("sum");
    QTest::addColumn<int>("masked");
    // Worked row: 00+04+E0+0E = 0xF2, and masked with true it becomes 0xF2 XOR 0xABCD = 0xAB3F;
    // the empty row has sum 0, so its masked value is the XOR constant itself.
    QTest::newRow("empty") << QByteArray() << 0 << 0xABCD;
    QTest::newRow("clock read") << QByteArray::fromHex("0004e00e") << 0x00F2 << 0xAB3F;
    QTest::newRow("channel select") << QByteArray::fromHex("0005e05001") << 0x0136 << 0xAAFB;
    // 300 bytes of 0xFF sum to 76500, past 16 bits, so the expected sum is taken modulo 65536,
    // which is 10964.
    QTest::newRow("wraps") << QByteArray(300, '\xff') << (300 * 255) % 65536 << (((300 * 255) % 65536) ^ 0xABCD);
}

void TestHexCodec::checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, sum);
    QFETCH(int, masked);
    QCOMPARE(int(hex::sum16(bytes)), sum);
    QCOMPARE(int(hex::maskChecksum(quint16(sum), true)), masked);
    // With the flag false the sum must come back unchanged.
    QCOMPARE(int(hex::maskChecksum(quint16(sum), false)), sum);
}

void TestHexCodec::maskIsItsOwnInverse()
{
    // Because the mask is an XOR, applying it twice must return each value, including the edges 0
    // and 0xFFFF.
    for (int v : {0, 1, 0x00F2, 0xABCD, 0xFFFF})
        QCOMPARE(int(hex::maskChecksum(hex::maskChecksum(quint16(v), true), true)), v);
}

void TestHexCodec::modbusCrc_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("crc");
    // An empty input returns FFFF, the CRC start value; the rows compare in hex so a mismatch
    // prints readable bytes.
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("ffff");
    QTest::newRow("read one register") << QByteArray::fromHex("010300000001") << QByteArray::fromHex("840a");
    QTest::newRow("io block request") << QByteArray::fromHex("010300000018") << QByteArray::fromHex("45c0");
    QTest::newRow("ten registers") << QByteArray::fromHex("01030000000a") << QByteArray::fromHex("c5cd");
    QTest::newRow("0103") << QByteArray::fromHex("0103") << QByteArray::fromHex("4021");
    QTest::newRow("0301") << QByteArray::fromHex("0301") << QByteArray::fromHex("c080");
}

void TestHexCodec::modbusCrc()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, crc);
    QCOMPARE(hex::modbusCrcBytes(bytes).toHex(), crc.toHex());
}

void TestHexCodec::commandCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("four digits") << "7000" << 0x7000;
    QTest::newRow("lower case") << "e00e" << 0xE00E;
    // The rows show that short text fills the high byte first: "70" gives 0x7000 and "7" gives
    // 0x0700, not the numbers 0x70 and 0x7.
    QTest::newRow("two digits") << "70" << 0x7000;
    QTest::newRow("one digit") << "7" << 0x0700;
    QTest::newRow("empty") << "" << 0;
    // Only the first four characters count, so the trailing "0x" is ignored.
    QTest::newRow("trailing ignored") << "E0250x" << 0xE025;
}

void TestHexCodec::commandCode()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(int(hex::commandCodeFromText(text)), code);
}

QTEST_APPLESS_MAIN(TestHexCodec)
#include "tst_hexcodec.moc"
