#pragma once

#include <QObject>

// Discards key presses so that a drop-down can only be changed with the
// mouse, never by typing.
class PickOnlyFilter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    static void install(QObject *target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
