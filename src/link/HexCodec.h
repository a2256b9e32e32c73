#pragma once

#include <QByteArray>
#include <QString>

// Hex text, trace text and the integrity values used on the device link.
// Everything here is pure: no state, no errors, no exceptions.
namespace hex {

QString byteToHex(int value);
QString bytesToHexText(const QByteArray &bytes);
QString bytesToTraceText(const QByteArray &bytes);

// Hex text to a signed 32-bit value. Letters are case-insensitive, a blank
// counts as the digit 0, more than eight digits wrap. A character that is no
// hex digit counts as 0 so every caller gets a digit value in 0..15.
qint32 hexToInt(const QString &text);

// Consecutive pairs of hex characters to bytes; an odd last character is
// ignored and there are no separators.
QByteArray hexTextToBytes(const QString &text);

QByteArray wordToBytes(quint16 value);
quint16 sum16(const QByteArray &bytes);

// The checksum mask is the "CRC" box of the parameter tab: when it is ticked
// the sum is sent and checked as sum XOR 0xABCD.
quint16 maskChecksum(quint16 value, bool maskOn);

// CRC-16/MODBUS, low byte first as it goes on the wire.
QByteArray modbusCrcBytes(const QByteArray &bytes);

// A command code handed over as text: characters 1-2 give the high byte and
// characters 3-4 the low byte; a missing pair counts 0, the rest is ignored.
quint16 commandCodeFromText(const QString &text);

} // namespace hex
