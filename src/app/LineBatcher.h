#pragma once

#include <QObject>
#include <QStringList>

class OperationRunner;
class QPlainTextEdit;

// Lines for a text view, appended together once per pass of the event loop
// (or when flush() is called). Each append scrolls the view, and on a
// raster window a scroll moves the window's whole back buffer: a Modbus
// read logs eighteen lines, a stream a line every few milliseconds.
class LineBatcher : public QObject
{
    Q_OBJECT
public:
    explicit LineBatcher(QPlainTextEdit *view);
    // A batcher that also shows whatever an operation said by the time it
    // ends.
    static LineBatcher *following(QPlainTextEdit *view, OperationRunner &operations);

    void add(const QString &line);
    void flush();

private:
    QPlainTextEdit *m_view;
    QStringList m_lines;
    bool m_following = true;
    bool m_appending = false;
};
