#include "RtuTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

RtuTab::RtuTab(QWidget *parent) : QWidget(parent)
{
    auto *group = new QGroupBox(QStringLiteral("MODBUS设置"), this);
    m_slave = new QLineEdit(QStringLiteral("1"), group);
    m_slave->setObjectName(QStringLiteral("EditSlaveAddress"));
    m_apply = new QPushButton(QStringLiteral("确定"), group);
    m_apply->setObjectName(QStringLiteral("ButtonApplySlave"));
    m_autoRead = new QCheckBox(QStringLiteral("自动读取"), group);
    m_autoRead->setObjectName(QStringLiteral("CheckBoxAutoRead"));
    m_read = new QPushButton(QStringLiteral("读取"), group);
    m_read->setObjectName(QStringLiteral("ButtonRtuRead"));
    m_range = new QComboBox(group);
    m_range->setObjectName(QStringLiteral("ComboBoxRange"));
    m_range->addItems({"0-20mA", "0-5V", "0-10V", "0-20V"});
    auto *row = new QHBoxLayout(group);
    row->addWidget(new QLabel(QStringLiteral("子站地址 "), group));
    row->addWidget(m_slave);
    row->addWidget(m_apply);
    row->addWidget(m_autoRead);
    row->addWidget(m_read);
    row->addWidget(m_range);
    row->addStretch();

    m_pages = new QTabWidget(this);
    auto *instruments = new QWidget(m_pages);
    instruments->setObjectName(QStringLiteral("PageInstruments"));
    m_pages->addTab(instruments, QStringLiteral("仪表面板"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_pages, 1);
}
