#pragma once

#include <QDialog>

struct ButtonEntry;
class TrafficView;
class QTableWidget;

// "命令执行窗口": the device's extra commands from the parameter file.
class CommandWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CommandWindow(QWidget *parent = nullptr);

    QTableWidget *commandList() const { return m_list; }
    TrafficView *log() const { return m_log; }
    // The loaded file's commands; another device's must not stay sendable.
    void showCommands(const QVector<ButtonEntry> &buttons);

signals:
    // A row was double-clicked: its name, OnClick and OnReply.
    void commandChosen(const QString &name, const QString &onClick, const QString &onReply);

private:
    QTableWidget *m_list;
    TrafficView *m_log;
};
