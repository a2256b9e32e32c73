/*
 * Converts between bytes and upper-case hex text, and computes the link's integrity values: a
 * 16-bit byte sum, its optional XOR mask, and a table-driven CRC-16/MODBUS. Decoding never fails,
 * because any non-digit reads as 0.
 */
#include "link/HexCodec.h"

#include <array>

namespace hex {

namespace {

const char kDigits[] = "0123456789ABCDEF";

// Case is folded first, so 'a' and 'A' both give 10, while a blank or a letter past F gives 0.
int digitValue(QChar c)
{
    const ushort u = c.toUpper().unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return 0; // blank and anything else
}

// Each byte as two upper-case digits, optionally followed by a blank.
QString hexPairs(const QByteArray &bytes, bool blankAfterEach)
{
    // Written into a buffer of the final size: replies of many kilobytes are
    // traced on every wait.
    const int step = blankAfterEach ? 3 : 2;
    // Two characters per byte, or three with the blank, so three traced bytes give nine
    // characters, the last of them a blank.
    QString text(bytes.size() * step, Qt::Uninitialized);
    QChar *out = text.data();
    for (char b : bytes) {
        const auto v = uchar(b);
        out[0] = QLatin1Char(kDigits[v >> 4]);
        out[1] = QLatin1Char(kDigits[v & 0x0F]);
        if (blankAfterEach)
            out[2] = QLatin1Char(' ');
        out += step;
    }
    return text;
}

std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        table[size_t(i)] = crc;
    }
    return table;
}

} // namespace

QString byteToHex(int value)
{
    // Only the low byte counts: 0x1AB gives "AB" and -1 gives "FF".
    const int v = value & 0xFF;
    const QChar pair[2] = {QLatin1Char(kDigits[v / 16]), QLatin1Char(kDigits[v % 16])};
    return QString(pair, 2);
}

QString bytesToHexText(const QByteArray &bytes)
{
    return hexPairs(bytes, false);
}

QString bytesToTraceText(const QByteArray &bytes)
{
    return hexPairs(bytes, true);
}

qint32 hexToInt(const QString &text)
{
    quint32 result = 0; // unsigned so that wrapping is defined
    for (QChar c : text)
        result = result * 16u + quint32(digitValue(c));
    return qint32(result);
}

QByteArray hexTextToBytes(const QString &text)
{
    // An odd length drops the last character: "ABC" gives the single byte 0xAB.
    const qsizetype pairs = text.size() / 2;
    QByteArray bytes(pairs, '\0');
    for (qsizetype i = 0; i < pairs; ++i)
        bytes[i] = char(digitValue(text[2 * i]) * 16 + digitValue(text[2 * i + 1]));
    return bytes;
}

QByteArray wordToBytes(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(value >> 8);
    bytes[1] = char(value & 0xFF);
    return bytes;
}

quint16 sum16(const QByteArray &bytes)
{
    quint16 sum = 0;
    for (char b : bytes)
        sum = quint16(sum + uchar(b));
    return sum;
}

quint16 maskChecksum(quint16 value, bool maskOn)
{
    return maskOn ? quint16(value ^ 0xABCD) : value;
}

QByteArray modbusCrcBytes(const QByteArray &bytes)
{
    static const std::array<quint16, 256> table = makeCrcTable();
    // Starts at 0xFFFF and folds each byte through the table; the result goes out low byte first,
    // so 0x1234 is sent as 34 12.
    quint16 crc = 0xFFFF;
    for (char b : bytes)
        crc = quint16(table[(crc ^ uchar(b)) & 0xFF] ^ (crc >> 8));
    QByteArray out(2, '\0');
    out[0] = char(crc & 0xFF);
    out[1] = char(crc >> 8);
    return out;
}

quint16 commandCodeFromText(const QString &text)
{
    const int high = hexToInt(text.mid(0, 2));
    // mid() past the end yields empty text, which hexToInt turns into 0, so "01" gives 0x0100.
    const int low = hexToInt(text.mid(2, 2));
    return quint16(((high & 0xFF) << 8) | (low & 0xFF));
}

} // namespace hex
