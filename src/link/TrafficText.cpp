/*
 * Builds the strings that show traffic: hex traces with a direction prefix, time-stamped dialogue
 * lines, the byte counter, and escaping for display and for CSV cells. The hex rendering comes
 * from hex::bytesToTraceText. These functions add only the prefixes, braces, time and quoting.
 */
#include "link/TrafficText.h"

#include <algorithm>

#include <QCoreApplication>

#include "link/HexCodec.h"

namespace traffictext {

QString downTrace(const QByteArray &bytes)
{
    return QStringLiteral("下行：") + hex::bytesToTraceText(bytes);
}

QString upTrace(const QByteArray &bytes)
{
    return QStringLiteral("上行：") + hex::bytesToTraceText(bytes);
}

QString timeStamp(const QTime &time)
{
    // msec() is padded to three digits with zeros, so 5 ms gives ".005" after the seconds.
    return time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('.')
           + QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
}

QString receivedLine(const QTime &time, const QByteArray &bytes, const QString &bytesAsText,
                     bool hexMode)
{
    QString line = timeStamp(time) + QStringLiteral(" 收到数据 ：");
    if (hexMode)
        line += QLatin1Char('{') + hex::bytesToTraceText(bytes) + QLatin1Char('}');
    return line + bytesAsText;
}

QByteArray zerosAsOnes(QByteArray bytes)
{
    // The array is taken by value, so the caller's bytes are left as they were. Every zero byte is
    // replaced, not only a trailing one.
    bytes.replace('\0', '\x01');
    return bytes;
}

QString counterLine(quint32 received, quint32 sent)
{
    // Shown, never logged: in the window's language.
    return QCoreApplication::translate("DeviceTexts", "收：%1字节，发:%2字节").arg(received).arg(sent);
}

QString escapeControls(const QString &text, bool keepTabs)
{
    auto isControl = [keepTabs](QChar c) {
        return (c.unicode() < 0x20 && !(keepTabs && c == QLatin1Char('\t'))) || c.unicode() == 0x7F;
    };
    // When there is nothing to escape, the text itself is returned and no copy is built.
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (isControl(c))
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString csvCell(QString text)
{
    // The apostrophe goes on before quoting. So -1,5 becomes '-1,5 and then, because it holds a
    // comma, "'-1,5" with the quotes around it.
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')))
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

} // namespace traffictext
