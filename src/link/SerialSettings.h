#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>

// Line settings as the user picks them in the baud and format boxes.
struct SerialFormat
{
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    bool operator==(const SerialFormat &o) const
    {
        return dataBits == o.dataBits && parity == o.parity && stopBits == o.stopBits;
    }
};

namespace serialsettings {

// The entries of the baud box and the format box, in list order.
QStringList baudItems();
QStringList formatItems();
QString defaultBaudText();   // "57600"
QString defaultFormatText(); // "8N1"

// Baud text to line speed; any text outside the known speeds gives 9600.
int baudFromText(const QString &text);

// Three characters such as "7E2". A character outside the known ones leaves
// that setting as it was in `start`.
SerialFormat formatFromText(const QString &text, SerialFormat start = {});

} // namespace serialsettings
