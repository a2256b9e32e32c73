/*
 * Builds the interface tab: a fixed-height banner, a fixed-height group with read and set buttons,
 * and a table that takes the remaining height and selects one whole row at a time. The banner
 * picture is drawn again at the label's current width on every resize. The buttons and table are
 * only created here; other code wires them through the getters.
 */
#include "InterfaceTab.h"

#include "AppIcons.h"

#include <QGroupBox>
#include <QLabel>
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

    // The banner is drawn for the width the tab has.
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("Image4"));
    m_banner->setFixedHeight(BannerHeight);
    // A minimum width of 1 overrides the pixmap's width as the label's minimum, so the layout can
    // shrink the tab and the next resize draws a narrower banner.
    m_banner->setMinimumWidth(1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_banner);
    layout->addWidget(group);
    layout->addWidget(m_list, 1);
}

void InterfaceTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No pixmap exists until the first resize event, which Qt delivers before the tab is first
    // shown.
    m_banner->setPixmap(appicons::interfaceBanner(m_banner->width(), BannerHeight));
}
