#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

// GBK is the device's and the files' code page; inside the program all text
// is QString. Bytes that are not valid GBK become U+FFFD and decoding goes on,
// characters that GBK cannot hold become '?'.
namespace gbk {

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &text);
// Whether every character of the text has a GBK form.
bool canEncode(const QString &text);

// Text files the program reads (scripts, parameter files) are small; one
// larger than this is refused rather than read into memory.
constexpr qint64 MaxTextFileBytes = 16 * 1024 * 1024;

// Reads a whole GBK text file. Returns false with a message naming the file
// when it cannot be read or is larger than MaxTextFileBytes. `raw`, when
// given, receives the file's bytes.
bool readTextFile(const QString &path, QString *text, QString *error, QByteArray *raw = nullptr);

// Bytes that are UTF-8 text with non-ASCII characters (or carry the UTF-8
// byte order mark): a file saved in the wrong encoding.
bool looksLikeUtf8(const QByteArray &bytes);

// Writes text as GBK through a temporary file renamed over the target, so a
// failed write never leaves half a file behind.
bool writeTextFile(const QString &path, const QString &text, QString *error);
// Replaces `path` with `bytes` whole or not at all (the old file stays when
// the write fails); false with the reason.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error);

// Decoder for a byte stream that arrives in pieces: a character split
// between two pieces is kept until its second byte arrives.
class StreamDecoder
{
public:
    StreamDecoder();
    QString decode(const QByteArray &bytes);

private:
    QStringDecoder m_decoder;
};

} // namespace gbk
