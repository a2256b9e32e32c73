#include "link/GbkText.h"
#include "link/InputFile.h"

#include <QCoreApplication>

#include <algorithm>

#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>

namespace gbk {

QString decode(const QByteArray &bytes)
{
    // The decoder keeps a trailing lead byte back, waiting for more input.
    // A line feed behind it forces it out as U+FFFD, so a file that ends in
    // half a character still shows that something was there.
    // Opening a converter costs far more than converting a short value, so
    // each thread keeps one of each.
    thread_local QStringDecoder decoder("GBK");
    decoder.resetState();
    QString text = decoder.decode(bytes + '\n');
    text.chop(1);
    return text;
}

QByteArray encode(const QString &text)
{
    thread_local QStringEncoder encoder("GBK");
    encoder.resetState();
    return encoder.encode(text);
}

bool readTextFile(const QString &path, QString *text, QString *error, QByteArray *raw)
{
    QByteArray bytes;
    if (!inputfile::read(path, MaxTextFileBytes, &bytes, error))
        return false;
    *text = decode(bytes);
    if (raw)
        *raw = bytes;
    return true;
}

bool looksLikeUtf8(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return true;
    // Two-byte GBK characters can form two-byte UTF-8 sequences (状态 does);
    // Chinese in UTF-8 takes three bytes a character, which GBK text that
    // is valid UTF-8 all through practically never does.
    const bool wide = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0xE0; });
    if (!wide)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

bool canEncode(const QString &text)
{
    QStringEncoder gbk("GBK", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = gbk.encode(text);
    return !gbk.hasError();
}

bool writeTextFile(const QString &path, const QString &text, QString *error)
{
    return writeFileAtomically(path, encode(text), error);
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // QSaveFile::commit() can report success after a write that ran out of
    // space once the failed flush has been reported: check the flush and the
    // size of what reached the disk before the temporary file replaces the
    // target.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
                         && file.size() == bytes.size();
    if (!written)
        file.cancelWriting();
    if (!written || !file.commit()) {
        if (error)
            *error = QCoreApplication::translate("DeviceTexts", "无法写入文件 %1：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

StreamDecoder::StreamDecoder() : m_decoder("GBK") {}

QString StreamDecoder::decode(const QByteArray &bytes)
{
    return m_decoder.decode(bytes);
}

} // namespace gbk
