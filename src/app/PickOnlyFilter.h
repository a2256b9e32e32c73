#pragma once

#include <QObject>

// Keeps a drop-down pick-only: typed characters never choose an entry.
// Navigation keys (arrows, F4, Home/End, Page Up/Down) still work, unless
// every key is refused, as in the in-place value editor's drop-down.
class PickOnlyFilter : public QObject
{
    Q_OBJECT
public:
    enum class Keys { RefuseTyping, RefuseEvery };
    static void install(QObject *target, Keys refused = Keys::RefuseTyping);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PickOnlyFilter(Keys refused, QObject *parent) : QObject(parent), m_refused(refused) {}
    Keys m_refused;
};
