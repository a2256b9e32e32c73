/*
 * Converts between the hex text of row values and the forms users see: GBK strings cut at the
 * first zero byte, IEEE singles read most significant byte first with three decimals, and the
 * reverse encodings. ValueList::parse turns a row's JSON choice list into parallel texts and
 * values, caching results per thread, and the index lookups map a stored "HEX:" value back to a
 * choice position.
 */
#include "params/ValueCodec.h"

#include "link/GbkText.h"
#include "link/HexCodec.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QRegularExpression>

#include <cstring>

namespace valuecodec {

QString decodeHexString(const QString &hex)
{
    QByteArray bytes = hex::hexTextToBytes(hex);
    // The text ends at the first zero byte: "414200" decodes only the bytes 41 and 42.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return gbk::decode(bytes);
}

QString decodeHexSingle(const QString &hex)
{
    QByteArray bytes = hex::hexTextToBytes(hex).left(4);
    // Short input is padded with zeros at the end, so "3F80" reads as 3F 80 00 00, which is 1.000.
    bytes.append(QByteArray(4 - bytes.size(), '\0'));
    const quint32 bits = quint32(uchar(bytes[0])) << 24 | quint32(uchar(bytes[1])) << 16
                         | quint32(uchar(bytes[2])) << 8 | quint32(uchar(bytes[3]));
    float value;
    // memcpy copies the bit pattern into the float instead of converting the integer's value.
    std::memcpy(&value, &bits, sizeof value);
    return QString::asprintf("%.3f", double(value));
}

bool singleToHex(const QString &text, QString *hex)
{
    // Accepts forms such as "1", "-2.", ".5" and "3e-2", with spaces around them; rejects "1,5",
    // "abc" and empty text.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (!number.match(text).hasMatch())
        return false;
    const float value = float(text.trimmed().toDouble());
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    *hex = QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0')).toUpper();
    return true;
}

QString encodeHexString(const QString &text)
{
    return hex::bytesToHexText(gbk::encode(text));
}

QString replaceNan(QString hex)
{
    return hex.replace(QStringLiteral("NAN"), QStringLiteral("00"), Qt::CaseInsensitive);
}

} // namespace valuecodec

bool ValueList::parse(const QString &onList, ValueList *list, QString *error)
{
    // A row's list is read at every value it is given (each read of the
    // device, each unit of a station): the lists this thread read last are
    // kept, as the same text always reads the same.
    thread_local QHash<QString, ValueList> known;
    if (const auto it = known.constFind(onList); it != known.cend()) {
        *list = *it;
        return true;
    }
    const QByteArray utf8 = onList.toUtf8();
    // With exceptions off, invalid JSON yields a discarded value instead of throwing.
    const auto doc = nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    auto strings = [](const nlohmann::json &array, QStringList *out) {
        if (!array.is_array())
            return false;
        for (const auto &item : array) {
            if (!item.is_string())
                return false;
            *out << QString::fromStdString(item.get<std::string>());
        }
        return true;
    };
    ValueList parsed;
    if (doc.is_discarded() || !doc.is_array() || doc.size() < 2 || !strings(doc[0], &parsed.texts)
        || !strings(doc[1], &parsed.values)) {
        if (error)
            *error = QStringLiteral("选项列表格式错误：%1").arg(onList);
        return false;
    }
    // The whole cache is dropped once it reaches 256 entries, which bounds each thread's memory.
    if (known.size() >= 256)
        known.clear();
    known.insert(onList, parsed);
    *list = parsed;
    return true;
}

int ValueList::indexOfFirstHexValue(const QString &hexValue) const
{
    for (int i = 0; i < texts.size() && i < values.size(); ++i)
        if (QStringLiteral("HEX:") + values[i] == hexValue)
            return i;
    return -1;
}

int ValueList::indexOfLastHexValue(const QString &hexValue) const
{
    // Only positions present in both lists are searched; scanning from the end returns the last of
    // duplicate values.
    for (int i = int(qMin(texts.size(), values.size())) - 1; i >= 0; --i)
        if (QStringLiteral("HEX:") + values[i] == hexValue)
            return i;
    return -1;
}
