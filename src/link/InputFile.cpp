/*
 * Reads a bounded regular file whole and compares file paths. read() checks existence and type
 * through QFileInfo before opening, so folders and device nodes are refused with a message rather
 * than read.
 */
#include "link/InputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace inputfile {

bool read(const QString &path, qint64 limit, QByteArray *bytes, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(path); // a link counts as what it points to
    if (!info.exists())
        return fail(QStringLiteral("无法打开文件 %1：文件不存在").arg(path));
    if (!info.isFile())
        return fail(QStringLiteral("无法打开文件 %1：不是普通文件").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法打开文件 %1：%2").arg(path, file.errorString()));
    // One byte past the limit tells a file that grew meanwhile.
    QByteArray read = file.read(limit + 1);
    // Reading limit + 1 bytes shows an overflow without a second read: with a limit of 10, an
    // 11-byte result or a reported size over 10 fails, and the message gives the larger of the two
    // sizes.
    if (read.size() > limit || file.size() > limit)
        return fail(QStringLiteral("文件 %1 过大（%2 字节，最多 %3 字节）")
                        .arg(path)
                        .arg(qMax(file.size(), qint64(read.size())))
                        .arg(limit));
    *bytes = std::move(read);
    return true;
}

bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo x(a), y(b);
    if (x.exists() && y.exists())
        return x.canonicalFilePath() == y.canonicalFilePath();
    return QDir::cleanPath(x.absoluteFilePath()) == QDir::cleanPath(y.absoluteFilePath());
}

} // namespace inputfile
