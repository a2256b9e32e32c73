/*
 * Builds the widgets and layout of the transparent transmission tab and leaves all wiring to
 * TransparentController, which reaches each control through the accessors. The dialogue view sits
 * on top, the input box below it, and a grid of send controls, history and counters at the bottom.
 * The only logic here maps the repeat box's current item to a RepeatChoice and to the repetition
 * text.
 */
#include "TransparentTab.h"

#include "TrafficView.h"

#include "PanelStatusBar.h"
#include "PickOnlyFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TransparentTab::TransparentTab(QWidget *parent) : QWidget(parent)
{
    auto *dialogueGroup = new QGroupBox(tr("对话显示窗口"), this);
    // A device streaming for hours must not grow the dialogue without bound.
    m_dialogue = new TrafficView({TrafficKind::DataSent, TrafficKind::DataReceived, TrafficKind::Note},
                                 TrafficLog::Budget{20000}, dialogueGroup);
    m_dialogue->setObjectName(QStringLiteral("MemoTransparentDialogue"));
    m_dialogue->setTimeShown(false); // each line begins with its own time
    (new QVBoxLayout(dialogueGroup))->addWidget(m_dialogue);

    m_inputGroup = new QGroupBox(tr("文字输入窗口"), this);
    m_inputGroup->setObjectName(QStringLiteral("GroupBoxInput"));
    m_input = new QPlainTextEdit(m_inputGroup);
    m_input->setObjectName(QStringLiteral("MemoTransparentInput"));
    (new QVBoxLayout(m_inputGroup))->addWidget(m_input);

    auto *controls = new QWidget(this);
    m_repeatBox = new QComboBox(controls);
    m_repeatBox->setObjectName(QStringLiteral("ComboBoxRepeat"));
    // These counts carry no item data, so currentData().toInt() gives 0, RepeatCount; only the two
    // items after them carry their enum values.
    m_repeatBox->addItems({"1", "10", "50", "100", "1000", "10000"});
    m_repeatBox->addItem(tr("直到停止"), RepeatUntilStopped);
    m_repeatBox->addItem(tr("其他次数"), RepeatOther);
    m_repeatBox->setToolTip(tr("“直到停止”一直发送，直到按“停止”；“其他次数”在右边的框中输入任意次数"));
    PickOnlyFilter::install(m_repeatBox);
    m_otherRepeat = new QSpinBox(controls);
    m_otherRepeat->setObjectName(QStringLiteral("SpinBoxRepeatCount"));
    // The lowest count is 1, so "other" never asks for zero sends.
    m_otherRepeat->setRange(1, std::numeric_limits<int>::max());
    m_otherRepeat->setToolTip(tr("发送次数"));
    m_otherRepeat->setVisible(false);
    connect(m_repeatBox, &QComboBox::currentIndexChanged, this,
            [this] { m_otherRepeat->setVisible(repeatChoice() == RepeatOther); });
    m_sendButton = new QPushButton(tr("发送数据"), controls);
    m_sendButton->setObjectName(QStringLiteral("ButtonSendData"));
    m_counterBar = new PanelStatusBar({0}, controls);
    m_counterBar->setObjectName(QStringLiteral("StatusBarCounters"));
    m_hexBox = new QCheckBox(tr(" 显示十六进制值     "), controls);
    m_hexBox->setObjectName(QStringLiteral("CheckBoxHex"));
    m_crcBox = new QCheckBox(QStringLiteral("MODBUSCRC"), controls);
    m_crcBox->setObjectName(QStringLiteral("CheckBoxModbusCrc"));
    m_crcEverySendBox = new QCheckBox(tr("每次发送附加CRC"), controls);
    m_crcEverySendBox->setObjectName(QStringLiteral("CheckBoxCrcEverySend"));
    m_crcEverySendBox->setToolTip(tr("每次发送时在数据后附加 Modbus CRC（输入框内容不变）"));
    m_resetButton = new QPushButton(tr("统计清零"), controls);
    m_resetButton->setObjectName(QStringLiteral("ButtonResetCounters"));

    m_intervalBox = new QSpinBox(controls);
    m_intervalBox->setObjectName(QStringLiteral("SpinBoxInterval"));
    // From 0 to 3600000 ms, one hour between send starts.
    m_intervalBox->setRange(0, 3600000);
    m_intervalBox->setSuffix(QStringLiteral(" ms"));
    m_intervalBox->setToolTip(tr("两次发送之间的间隔（从一次发送开始到下一次开始），0 为尽快发送"));
    m_stopButton = new QPushButton(tr("停止"), controls);
    m_stopButton->setObjectName(QStringLiteral("ButtonStopSend"));
    // Off until a send runs; the controller turns it on and off around each send.
    m_stopButton->setEnabled(false);
    m_historyBox = new QComboBox(controls);
    m_historyBox->setObjectName(QStringLiteral("ComboBoxHistory"));
    m_historyBox->setToolTip(tr("最近发送的内容"));
    // The placeholder shows while no item is current, as showHistory leaves the box.
    m_historyBox->setPlaceholderText(tr("选择一条最近发送的内容"));
    m_historyBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_historyBox->setMinimumContentsLength(24);

    auto *grid = new QGridLayout(controls);
    grid->addWidget(new QLabel(tr("重复发送次数       "), controls), 0, 0);
    auto *repeat = new QHBoxLayout;
    repeat->setContentsMargins(0, 0, 0, 0);
    repeat->addWidget(m_repeatBox, 1);
    repeat->addWidget(m_otherRepeat, 1);
    grid->addLayout(repeat, 0, 1);
    grid->addWidget(m_sendButton, 0, 2);
    grid->addWidget(m_hexBox, 0, 3);
    grid->addWidget(m_crcBox, 0, 4);
    grid->addWidget(m_resetButton, 0, 5);
    grid->addWidget(new QLabel(tr("发送间隔"), controls), 1, 0);
    grid->addWidget(m_intervalBox, 1, 1);
    grid->addWidget(m_stopButton, 1, 2);
    grid->addWidget(m_crcEverySendBox, 1, 3);
    grid->addWidget(new QLabel(tr("历史记录"), controls), 1, 4);
    grid->addWidget(m_historyBox, 1, 5);
    // The counter bar spans all six columns of the third row.
    grid->addWidget(m_counterBar, 2, 0, 1, 6);

    auto *layout = new QVBoxLayout(this);
    // Stretch 3 to 1: the dialogue takes three times the input's share of spare height, and the
    // controls keep their own size.
    layout->addWidget(dialogueGroup, 3);
    layout->addWidget(m_inputGroup, 1);
    layout->addWidget(controls);
}

TransparentTab::RepeatChoice TransparentTab::repeatChoice() const
{
    // Example: "1000" has no data, so it gives 0, RepeatCount; "直到停止" gives 1, RepeatUntilStopped.
    return RepeatChoice(m_repeatBox->currentData().toInt());
}

QString TransparentTab::repeatText() const
{
    // For "other" the count box's value, e.g. 250 gives "250"; for any other item its shown text,
    // the translated label for until-stopped.
    return repeatChoice() == RepeatOther ? QString::number(m_otherRepeat->value()) : m_repeatBox->currentText();
}
