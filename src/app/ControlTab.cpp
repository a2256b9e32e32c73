/*
 * Builds the control-mode tab: a dialogue view on top that takes all spare height, and below it a
 * group with the state picker and six action buttons in a three-column grid. The constructor only
 * creates, names and arranges widgets and connects no signals, so whoever wires the tab reaches
 * these widgets through the header's getters and connects their clicks there.
 */
#include "ControlTab.h"

#include "TrafficView.h"

#include "PickOnlyFilter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ControlTab::ControlTab(QWidget *parent) : QWidget(parent)
{
    auto *dialogueGroup = new QGroupBox(tr("对话显示窗口"), this);
    m_dialogue = new TrafficView({}, TrafficLog::Budget{20000}, dialogueGroup);
    m_dialogue->setObjectName(QStringLiteral("MemoControlDialogue"));
    (new QVBoxLayout(dialogueGroup))->addWidget(m_dialogue);

    auto *stateGroup = new QGroupBox(tr("DTU状态访问"), this);
    m_stateBox = new QComboBox(stateGroup);
    m_stateBox->setObjectName(QStringLiteral("ComboBoxDtuState"));
    m_stateBox->addItems({tr("00-睡眠状态"), tr("02-待机状态"),
                          tr("05-GPRS状态")});
    // Index -1 leaves the box with nothing selected, so its current text stays empty until the
    // user picks an entry.
    m_stateBox->setCurrentIndex(-1);
    PickOnlyFilter::install(m_stateBox);

    // Each button is parented to the state group at once; the grid below then places it without a
    // change of owner.
    auto button = [stateGroup](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, stateGroup);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_readState = button(tr("读DTU状态"), "ButtonReadState");
    m_setState = button(tr("设置DTU状态"), "ButtonSetState");
    m_readClock = button(tr("读取设备时钟"), "ButtonReadClock");
    m_setClock = button(tr("设置设备时钟"), "ButtonSetClock");
    m_version = button(tr("查询DTU版本/IMEI"), "ButtonVersion");
    m_signal = button(tr("读取信号强度"), "ButtonSignal");

    auto *grid = new QGridLayout(stateGroup);
    grid->addWidget(m_stateBox, 0, 0);
    grid->addWidget(m_readState, 0, 1);
    grid->addWidget(m_setState, 0, 2);
    grid->addWidget(m_readClock, 1, 0);
    grid->addWidget(m_setClock, 1, 1);
    grid->addWidget(m_version, 1, 2);
    // Row 2 holds only the signal button, so that row's other two cells stay empty.
    grid->addWidget(m_signal, 2, 0);

    auto *layout = new QVBoxLayout(this);
    // Stretch factor 1 gives the dialogue every extra pixel of height, while the state group keeps
    // its preferred size.
    layout->addWidget(dialogueGroup, 1);
    layout->addWidget(stateGroup);
}
