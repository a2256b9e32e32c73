#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

// Texts that show traffic to the user: log traces, dialogue lines, counters.
namespace traffictext {

// "下行：AA 55 ..." and "上行：AA 55 ..."
QString downTrace(const QByteArray &bytes);
QString upTrace(const QByteArray &bytes);

// Time of day with milliseconds, as dialogue lines start: 09:30:05.042
QString timeStamp(const QTime &time);

// A dialogue line for received bytes: time, " 收到数据 ：", in hex mode the
// bytes in braces, then the bytes as text. Zero bytes are shown as 0x01 so
// that they do not cut the line short.
QString receivedLine(const QTime &time, const QByteArray &bytes, const QString &bytesAsText,
                     bool hexMode);
QByteArray zerosAsOnes(QByteArray bytes);

// The text with control characters (and DEL) written as \xNN, so that a
// device's text never breaks a line or a field: tabs too unless `keepTabs`.
QString escapeControls(const QString &text, bool keepTabs = false);
// A CSV cell a spreadsheet shows as the text it is: a cell it would take
// for a formula (=, +, -, @ first) led by an apostrophe, which the
// spreadsheet hides; quoted when it holds a comma, quote or line break.
QString csvCell(QString text);

// "收：120字节，发:48字节"
QString counterLine(quint32 received, quint32 sent);

} // namespace traffictext
