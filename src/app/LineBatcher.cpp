#include "LineBatcher.h"

#include <QPlainTextEdit>

LineBatcher::LineBatcher(QPlainTextEdit *view) : QObject(view), m_view(view) {}

void LineBatcher::add(const QString &line)
{
    m_lines << line;
    if (m_lines.size() == 1)
        QMetaObject::invokeMethod(this, &LineBatcher::flush, Qt::QueuedConnection);
}

void LineBatcher::flush()
{
    if (m_lines.isEmpty())
        return;
    const QString text = m_lines.join(QLatin1Char('\n'));
    m_lines.clear();
    m_view->appendPlainText(text);
}
