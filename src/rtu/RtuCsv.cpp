/*
 * Writes I/O block readings as CSV: UTF-8 behind a byte order mark, CRLF line ends, a header of
 * time, AIN0..7, DI1..4 and DO1..4. write builds the whole file in memory and hands it to an
 * atomic write. Appender instead truncates its file, writes the header once, then adds and flushes
 * one row per reading.
 */
#include "rtu/RtuCsv.h"

#include <QCoreApplication>

#include "link/GbkText.h"

namespace rtucsv {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

QString cannotWrite(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("DeviceTexts", "无法写入文件 %1：%2").arg(path, reason);
}

} // namespace

QByteArray header()
{
    QString line = QStringLiteral("时间");
    for (int n = 0; n < 8; ++n)
        line += QStringLiteral(",AIN%1").arg(n);
    for (const char *kind : {"DI", "DO"})
        for (int i = 1; i <= 4; ++i)
            line += QStringLiteral(",%1%2").arg(QLatin1String(kind)).arg(i);
    return line.toUtf8() + "\r\n";
}

QByteArray row(const RtuReading &reading)
{
    QString line = reading.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The log's own conversion ("AI%d=%5.3f"), without its padding: the
    // same digits for every value, NaN and infinities included.
    for (const float value : reading.values.analogue)
        line += QLatin1Char(',') + QString::asprintf("%5.3f", double(value)).trimmed();
    // Digital bytes are written in decimal, not the hex the log uses.
    for (const quint8 byte : reading.values.digitalIn)
        line += QLatin1Char(',') + QString::number(byte);
    for (const quint8 byte : reading.values.digitalOut)
        line += QLatin1Char(',') + QString::number(byte);
    return line.toUtf8() + "\r\n";
}

bool write(const QString &path, const QVector<RtuReading> &readings, QString *error)
{
    QByteArray bytes = kByteOrderMark + header();
    for (const RtuReading &reading : readings)
        bytes += row(reading);
    return gbk::writeFileAtomically(path, bytes, error);
}

bool Appender::open(const QString &path, QString *error)
{
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = cannotWrite(path, m_file.errorString());
        return false;
    }
    if (put(kByteOrderMark + header(), error))
        return true;
    // A file whose header failed is closed, so later appends fail with the not-open text.
    m_file.close();
    return false;
}

bool Appender::append(const RtuReading &reading, QString *error)
{
    return put(row(reading), error);
}

bool Appender::put(const QByteArray &bytes, QString *error)
{
    // Every row is flushed, so rows already appended stay on disk if the program stops; a short
    // write counts as failure.
    if (m_file.isOpen() && m_file.write(bytes) == bytes.size() && m_file.flush())
        return true;
    if (error)
        *error = cannotWrite(m_file.fileName(), m_file.isOpen() ? m_file.errorString() : QStringLiteral("文件未打开"));
    return false;
}

} // namespace rtucsv
