#pragma once

#include <QDialog>

// "轮询配置窗口": composes the polling parameter of the device.
class PollingWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PollingWindow(QWidget *parent = nullptr);
};
