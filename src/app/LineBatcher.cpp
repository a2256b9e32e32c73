#include "LineBatcher.h"

#include "link/OperationRunner.h"

#include <QPlainTextEdit>
#include <QScrollBar>

LineBatcher::LineBatcher(QPlainTextEdit *view) : QObject(view), m_view(view)
{
    // The view follows new lines unless the user scrolled away from the
    // end; a view that shrinks (a field shown above it) keeps following.
    QScrollBar *bar = view->verticalScrollBar();
    connect(bar, &QScrollBar::actionTriggered, this,
            [this, bar] { m_following = bar->sliderPosition() >= bar->maximum(); });
    // Keys (Page Up, Ctrl+Home) move the view without a scroll bar action.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!m_appending)
            m_following = value >= bar->maximum();
    });
}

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
    m_appending = true;
    m_view->appendPlainText(text);
    if (m_following)
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    m_appending = false;
}

LineBatcher *LineBatcher::following(QPlainTextEdit *view, OperationRunner &operations)
{
    auto *batcher = new LineBatcher(view);
    QObject::connect(&operations, &OperationRunner::busyChanged, batcher, [batcher](bool busy) {
        if (!busy)
            batcher->flush();
    });
    return batcher;
}
