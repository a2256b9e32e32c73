#include "InterfaceTab.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

InterfaceTab::InterfaceTab(QWidget *parent) : QWidget(parent)
{
    auto *group = new QGroupBox(tr("扩展参数设置"), this);
    group->setObjectName(QStringLiteral("GroupBox15"));
    group->setFixedHeight(64);
    m_read = new QPushButton(tr("读取"), group);
    m_read->setObjectName(QStringLiteral("Button16"));
    m_write = new QPushButton(tr("设置"), group);
    m_write->setObjectName(QStringLiteral("Button17"));
    auto *buttons = new QHBoxLayout(group);
    buttons->addWidget(m_read);
    buttons->addWidget(m_write);
    buttons->addStretch();

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("ListView2"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_list, 1);
}
