#include "PollingWindow.h"

PollingWindow::PollingWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Unit3"));
    setWindowTitle(QStringLiteral("轮询配置窗口"));
    resize(520, 420);
}
