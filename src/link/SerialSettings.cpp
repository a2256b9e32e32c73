/*
 * Supplies the entries and defaults of the baud and format boxes, and turns their texts back into
 * a line speed and a data, parity and stop setting. baudFromText accepts only the exact decimal
 * text of a speed in a fixed set and falls back to 9600. formatFromText reads the three characters
 * one at a time, and each unknown or missing character leaves the matching field of `start` in
 * place.
 */
#include "link/SerialSettings.h"

namespace serialsettings {

QStringList baudItems()
{
    return {"300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "28800",
            "38400", "57600", "115200", "230400", "460800", "921600"};
}

QStringList formatItems()
{
    return {"8N1", "8E1", "8O1", "7N1", "7E1", "7O1", "8N2", "8E2", "8O2", "7N2", "7E2", "7O2"};
}

QString defaultBaudText() { return QStringLiteral("57600"); }
QString defaultFormatText() { return QStringLiteral("8N1"); }

int baudFromText(const QString &text)
{
    // Parameter files may carry 33600 and 76800, which the box does not list.
    static const int known[] = {300,   600,   1200,  2400,   4800,   9600,   14400,  19200, 28800,
                                33600, 38400, 57600, 76800, 115200, 230400, 460800, 921600};
    bool ok = false;
    const int value = text.toInt(&ok);
    // The round trip through QString::number refuses texts that toInt would still read, such as
    // "09600". Only the exact decimal spelling of a listed speed matches.
    if (ok && QString::number(value) == text) {
        for (int speed : known)
            if (speed == value)
                return speed;
    }
    return 9600;
}

SerialFormat formatFromText(const QString &text, SerialFormat start)
{
    SerialFormat f = start;
    // A missing character becomes a null QChar, which matches no case. So "8" alone sets only the
    // data bits, and an empty text returns `start` unchanged.
    const QChar data = text.size() > 0 ? text[0] : QChar();
    const QChar parity = text.size() > 1 ? text[1] : QChar();
    const QChar stop = text.size() > 2 ? text[2] : QChar();
    if (data == u'8')
        f.dataBits = QSerialPort::Data8;
    else if (data == u'7')
        f.dataBits = QSerialPort::Data7;
    if (parity == u'N')
        f.parity = QSerialPort::NoParity;
    else if (parity == u'E')
        f.parity = QSerialPort::EvenParity;
    else if (parity == u'O')
        f.parity = QSerialPort::OddParity;
    if (stop == u'1')
        f.stopBits = QSerialPort::OneStop;
    else if (stop == u'2')
        f.stopBits = QSerialPort::TwoStop;
    return f;
}

} // namespace serialsettings
