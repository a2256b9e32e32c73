#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

// What a device sends, at the pace of a real serial line: ten bits a
// character at the given baud rate, handed on as a USB serial adapter hands
// the line's bytes to the computer. A packet goes out when it is full or
// when the sender pauses (the end of what was sent at once), never before
// its last byte would have crossed the line.
class LinePacer : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype packetBytes = 64;

    explicit LinePacer(int baud, QObject *parent = nullptr);
    // Queues `bytes` for `to` behind what the line still carries.
    void send(const QByteArray &bytes, QObject *to);

signals:
    void piece(const QByteArray &bytes, QObject *to);

private:
    void handOn();

    struct Queued
    {
        QByteArray bytes;
        QObject *to;
    };
    QList<Queued> m_queue;
    QTimer m_timer;
    QElapsedTimer m_lineClock; // since the line began its current burst
    qint64 m_bytesHandedOn = 0; // in the current burst
    int m_baud;
};
