#include "link/OperationRunner.h"

#include <QMetaObject>

#include <algorithm>

bool OperationRunner::begin(Kind kind)
{
    if (m_depth > 0) {
        // The running operation's own code never runs while it yields: a
        // caller arriving then came through the event loop.
        if (m_yields > 0) {
            emit refused();
            return false;
        }
        ++m_depth;
        return true;
    }
    m_depth = 1;
    m_kind = kind;
    if (kind == Kind::Foreground)
        emit busyChanged(true);
    return true;
}

void OperationRunner::cancel()
{
    if (isForegroundBusy())
        emit cancelled();
}

void OperationRunner::end()
{
    if (m_depth == 0 || --m_depth > 0)
        return;
    m_yields = 0;
    if (m_kind == Kind::Foreground)
        emit busyChanged(false);
    if (!m_deferred.empty() && !m_runScheduled) {
        // After the holder has returned to the event loop, never from inside
        // its last step.
        m_runScheduled = true;
        QMetaObject::invokeMethod(this, &OperationRunner::runDeferred, Qt::QueuedConnection);
    }
}

void OperationRunner::beginYield()
{
    if (m_depth > 0)
        ++m_yields;
}

void OperationRunner::endYield()
{
    if (m_yields > 0)
        --m_yields;
}

void OperationRunner::whenIdle(std::function<void()> action, const void *key)
{
    if (m_depth == 0 && m_deferred.empty()) {
        action();
        return;
    }
    if (key && std::any_of(m_deferred.begin(), m_deferred.end(), [key](const Deferred &d) { return d.key == key; }))
        return;
    m_deferred.push_back({std::move(action), key});
    if (m_depth == 0 && !m_runScheduled) {
        m_runScheduled = true;
        QMetaObject::invokeMethod(this, &OperationRunner::runDeferred, Qt::QueuedConnection);
    }
}

void OperationRunner::runDeferred()
{
    m_runScheduled = false;
    // An action that starts an operation of its own leaves the rest for the
    // end of that operation.
    while (m_depth == 0 && !m_deferred.empty()) {
        std::function<void()> action = std::move(m_deferred.front().action);
        m_deferred.pop_front();
        action();
    }
}
