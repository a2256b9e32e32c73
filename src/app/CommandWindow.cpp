/*
 * Lists the parameter file's commands in a three-column table, next to a bold traffic log that
 * shows only received frames and notes. Only the name column is visible. OnClick and OnReply sit
 * in hidden columns, so a double-click can pass all three values through commandChosen.
 * showCommands clears the table and then refills it.
 */
#include "CommandWindow.h"

#include "TrafficView.h"

#include "params/ParameterFile.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>

CommandWindow::CommandWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("iocfg"));
    setWindowTitle(tr("命令执行窗口"));
    m_list = new QTableWidget(0, 3, this);
    m_list->setObjectName(QStringLiteral("ListViewCommands"));
    m_list->setHorizontalHeaderLabels({tr("命令名称"), QStringLiteral("OnClick"),
                                       QStringLiteral("OnReply")});
    m_list->setColumnHidden(1, true);
    m_list->setColumnHidden(2, true);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log = new TrafficView({TrafficKind::ReceivedFrame, TrafficKind::Note}, TrafficLog::Budget{20000}, this);
    m_log->setObjectName(QStringLiteral("MemoCommandLog"));
    QFont bold = m_log->lines()->font();
    bold.setBold(true);
    m_log->lines()->setFont(bold);
    auto *ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("ButtonCommandOk"));
    connect(ok, &QPushButton::clicked, this, &QDialog::hide);
    auto *row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addWidget(m_log, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addWidget(ok, 0, Qt::AlignRight);
    resize(720, 440);
    // Only the row is used. A missing item gives an empty string instead of a null dereference.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        auto text = [this, row](int column) { return m_list->item(row, column) ? m_list->item(row, column)->text() : QString(); };
        emit commandChosen(text(0), text(1), text(2));
    });
}

void CommandWindow::showCommands(const QVector<ButtonEntry> &buttons)
{
    // Dropping every row first removes the previous commands, even when the new list is empty.
    m_list->setRowCount(0);
    for (const ButtonEntry &b : buttons) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        m_list->setItem(row, 0, new QTableWidgetItem(b.name));
        m_list->setItem(row, 1, new QTableWidgetItem(b.onClick));
        m_list->setItem(row, 2, new QTableWidgetItem(b.onReply));
    }
    // The names are what the user picks by: the list is as wide as the
    // longest, up to half the screen's worth.
    m_list->resizeColumnToContents(0);
    // This is the width needed to show column 0 without clipping: the row header, the column
    // itself, both frame edges and room for a vertical scroll bar, capped at 600 pixels.
    const int needed = m_list->verticalHeader()->sizeHint().width() + m_list->columnWidth(0)
                       + 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
    m_list->setMinimumWidth(qMin(needed, 600));
}
