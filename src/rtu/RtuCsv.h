#pragma once

#include "rtu/ModbusIo.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVector>

// One read of the I/O block with the moment it came in.
struct RtuReading
{
    QDateTime time;
    IoSnapshot values;
};

// A series of RTU readings as a CSV file a spreadsheet opens as it is:
// UTF-8 with a byte order mark (without it, spreadsheets on Chinese systems
// take the file for GBK and garble the header), CRLF line ends, one row a
// reading. The values are written as the log lines show them, so a row and
// the AI/DI/DO lines of the same read say the same thing.
namespace rtucsv {

// The header row with its line end; the byte order mark is not part of it.
QByteArray header();
// One row with its line end: local time to the millisecond, AIN0..AIN7 with
// three decimals as in "AI0=1.500", DI1..DI4 and DO1..DO4 as the numbers of
// their bytes ("DI1=01" gives 1).
QByteArray row(const RtuReading &reading);
// The whole file at once: written to a temporary file and renamed over the
// target, so a failed export never leaves half a file. False with a message
// naming the file.
bool write(const QString &path, const QVector<RtuReading> &readings, QString *error);

// A file that grows a row at a time while readings come in, each row handed
// to the system as soon as it is written, so an interrupted series keeps
// every reading taken before the interruption.
class Appender
{
public:
    // Empties (or creates) the file and writes the mark and the header.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return m_file.isOpen(); }
    bool append(const RtuReading &reading, QString *error);

private:
    bool put(const QByteArray &bytes, QString *error);

    QFile m_file;
};

} // namespace rtucsv
