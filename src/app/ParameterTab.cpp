/*
 * Builds the first tab from three stacked areas on the left, with the parameter list to their
 * right. The left areas are the serial group, the TCP group (hidden at start) and the read/write
 * button panel. Every widget gets an object name, and the header's getters hand the widgets to
 * other code, which does all the wiring; this class builds the layout and recolours it.
 * showSerialOpen changes the open button's caption and paints the serial group and the button
 * panel together in one colour. The constructor ends by calling it with false, so the tab always
 * starts looking closed.
 */
#include "ParameterTab.h"

#include "PickOnlyFilter.h"
#include "link/SerialSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The closed and open colours; showSerialOpen paints both the serial group and the button panel
// with the same one.
const QColor kClosedColour(172, 196, 213);
const QColor kOpenColour(180, 220, 240);

void paintBackground(QWidget *w, const QColor &colour)
{
    // Without auto-fill the widget does not paint its Window palette colour, so the palette change
    // would not show as a background.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
}

} // namespace

ParameterTab::ParameterTab(QWidget *parent) : QWidget(parent)
{
    m_serialGroup = new QGroupBox(tr("串口设置"), this);
    m_serialGroup->setObjectName(QStringLiteral("GroupBoxSerial"));
    m_portBox = new QComboBox(m_serialGroup);
    m_portBox->setObjectName(QStringLiteral("ComboBoxPort"));
    // Besides the probed ports the box takes a typed device path, such as a
    // pseudo-terminal or a /dev/serial/by-id link.
    m_portBox->setEditable(true);
    // NoInsert keeps a typed path as edit text only; pressing Enter does not add it as a new entry
    // in the list.
    m_portBox->setInsertPolicy(QComboBox::NoInsert);
    m_portBox->setMinimumContentsLength(12);
    m_baudBox = new QComboBox(m_serialGroup);
    m_baudBox->setObjectName(QStringLiteral("ComboBoxBaud"));
    m_baudBox->addItems(serialsettings::baudItems());
    // Selects the default entry by its text; if no item from baudItems has that text, the first
    // item added stays current.
    m_baudBox->setCurrentText(serialsettings::defaultBaudText());
    // The default mode refuses printable keys only, so the user cannot jump to a speed by typing,
    // but the arrow keys still step through the list.
    PickOnlyFilter::install(m_baudBox);
    m_formatBox = new QComboBox(m_serialGroup);
    m_formatBox->setObjectName(QStringLiteral("ComboBoxFormat"));
    m_formatBox->addItems(serialsettings::formatItems());
    m_formatBox->setCurrentText(serialsettings::defaultFormatText());
    PickOnlyFilter::install(m_formatBox);
    m_openButton = new QPushButton(tr("打开串口"), m_serialGroup);
    m_openButton->setObjectName(QStringLiteral("ButtonOpenPort"));

    auto *serialForm = new QFormLayout(m_serialGroup);
    serialForm->addRow(tr("串口号"), m_portBox);
    serialForm->addRow(tr("波特率"), m_baudBox);
    serialForm->addRow(tr("数据格式"), m_formatBox);
    serialForm->addRow(m_openButton);
    // Added as its own form row after the open button, so it sits under the serial settings.
    m_autoReconnectBox = new QCheckBox(tr("自动重连"), m_serialGroup);
    m_autoReconnectBox->setObjectName(QStringLiteral("CheckBoxAutoReconnect"));
    m_autoReconnectBox->setToolTip(tr("串口设备拔出后重新接入时，用原来的设置自动重新打开"));
    serialForm->addRow(m_autoReconnectBox);

    m_tcpGroup = new QGroupBox(tr("TCP连接设置"), this);
    m_tcpGroup->setObjectName(QStringLiteral("GroupBoxTcp"));
    m_ipEdit = new QLineEdit(QStringLiteral("192.168.1.56"), m_tcpGroup);
    m_ipEdit->setObjectName(QStringLiteral("EditDeviceIp"));
    m_passwordEdit = new QLineEdit(QStringLiteral("580417"), m_tcpGroup);
    m_passwordEdit->setObjectName(QStringLiteral("EditPassword"));
    m_connectButton = new QPushButton(tr("连接"), m_tcpGroup);
    m_connectButton->setObjectName(QStringLiteral("ButtonConnect"));
    m_disconnectButton = new QPushButton(tr("断开"), m_tcpGroup);
    m_disconnectButton->setObjectName(QStringLiteral("ButtonDisconnect"));
    m_tcpStateLabel = new QLabel(m_tcpGroup);
    m_tcpStateLabel->setObjectName(QStringLiteral("LabelTcpState"));
    auto *tcpForm = new QFormLayout(m_tcpGroup);
    tcpForm->addRow(tr("设备IP   "), m_ipEdit);
    tcpForm->addRow(tr("密码:"), m_passwordEdit);
    auto *tcpButtons = new QHBoxLayout;
    tcpButtons->addWidget(m_connectButton);
    tcpButtons->addWidget(m_disconnectButton);
    tcpForm->addRow(tcpButtons);
    tcpForm->addRow(m_tcpStateLabel);
    // Shown only when the loaded configuration names a maintenance address.
    m_tcpGroup->setVisible(false);

    m_buttonPanel = new QWidget(this);
    m_buttonPanel->setObjectName(QStringLiteral("PanelReadWrite"));
    m_readButton = new QPushButton(tr("读取"), m_buttonPanel);
    m_readButton->setObjectName(QStringLiteral("btRead"));
    m_readButton->setToolTip(tr("读取全部参数"));
    m_writeButton = new QPushButton(tr("设置"), m_buttonPanel);
    m_writeButton->setObjectName(QStringLiteral("btWrite"));
    m_writeButton->setToolTip(tr("设置当前选中参数"));
    m_compareButton = new QPushButton(tr("比较"), m_buttonPanel);
    m_compareButton->setObjectName(QStringLiteral("btCompare"));
    m_compareButton->setToolTip(tr("读取设备的参数，与列表中的值逐行比较（列表不变）"));
    // The CRC box starts checked.
    m_crcBox = new QCheckBox(QStringLiteral("CRC"), m_buttonPanel);
    m_crcBox->setObjectName(QStringLiteral("CheckBoxCrc"));
    m_crcBox->setChecked(true);
    auto *buttons = new QVBoxLayout(m_buttonPanel);
    buttons->addWidget(m_readButton);
    buttons->addWidget(m_writeButton);
    buttons->addWidget(m_compareButton);
    buttons->addWidget(m_crcBox);
    buttons->addStretch();

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Hiding the row header leaves only the column header above the list.
    m_list->verticalHeader()->hide();

    auto *left = new QVBoxLayout;
    left->addWidget(m_serialGroup);
    left->addWidget(m_tcpGroup);
    left->addWidget(m_buttonPanel);
    // The stretch at the bottom keeps the three groups packed at the top of the left column.
    left->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left);
    // Stretch factor 1 gives the list all spare width; the left column keeps its preferred width.
    layout->addWidget(m_list, 1);

    // Called only after every widget exists, because showSerialOpen uses the open button and both
    // painted areas.
    showSerialOpen(false);
}

void ParameterTab::showSerialOpen(bool open)
{
    // The caption names the action the button will take next: close when the port is open, open
    // when it is closed.
    m_openButton->setText(open ? tr("关闭串口") : tr("打开串口"));
    const QColor &colour = open ? kOpenColour : kClosedColour;
    paintBackground(m_serialGroup, colour);
    paintBackground(m_buttonPanel, colour);
}
