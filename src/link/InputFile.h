#pragma once

#include <QByteArray>
#include <QString>

// Files the program takes as input (parameter files, scripts, serial
// tables, station files): a regular file of at most `limit` bytes, read
// whole. A device (/dev/zero), a pipe that would never end or block the
// opening, a folder, or a file larger than the limit is refused with a
// message naming it, before anything is read into memory.
namespace inputfile {

bool read(const QString &path, qint64 limit, QByteArray *bytes, QString *error);

// Whether two paths name one file: through links and other spellings
// when both exist, by their cleaned absolute paths otherwise.
bool sameFile(const QString &a, const QString &b);

} // namespace inputfile
