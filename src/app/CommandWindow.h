#pragma once

#include <QDialog>

class QPlainTextEdit;
class QTableWidget;

// "命令执行窗口": the device's extra commands from the parameter file.
class CommandWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CommandWindow(QWidget *parent = nullptr);

    QTableWidget *commandList() const { return m_list; }
    QPlainTextEdit *log() const { return m_log; }

private:
    QTableWidget *m_list;
    QPlainTextEdit *m_log;
};
