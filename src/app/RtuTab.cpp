/*
 * Builds the RTU panel's widgets: a Modbus settings row on top, then a tab widget with an
 * instrument page and a trend page. The instrument page holds eight dial gauges, each with a value
 * label below, four input LEDs and four output rocker switches. The widget never talks to a
 * device; it hands its controls out through accessors, and each control gets an object name so it
 * can be looked up by name. The range box sets every gauge's scale through rangeMaximum, and
 * showGaugeLabels has to be called after gauge values change so that the labels follow the gauges.
 */
#include "RtuTab.h"

#include "Instruments.h"
#include "RtuTrend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

RtuTab::RtuTab(QWidget *parent) : QWidget(parent)
{
    auto *group = new QGroupBox(tr("MODBUS设置"), this);
    m_slave = new QLineEdit(QStringLiteral("1"), group);
    m_slave->setObjectName(QStringLiteral("EditSlaveAddress"));
    m_apply = new QPushButton(tr("确定"), group);
    m_apply->setObjectName(QStringLiteral("ButtonApplySlave"));
    m_autoRead = new QCheckBox(tr("自动读取"), group);
    m_autoRead->setObjectName(QStringLiteral("CheckBoxAutoRead"));
    m_read = new QPushButton(tr("读取"), group);
    m_read->setObjectName(QStringLiteral("ButtonRtuRead"));
    m_range = new QComboBox(group);
    m_range->setObjectName(QStringLiteral("ComboBoxRange"));
    // rangeMaximum reads the number after the dash, so a new entry needs a "-number" in its text,
    // or its gauges fall back to a scale of 20.
    m_range->addItems({"0-20mA", "0-5V", "0-10V", "0-20V"});
    m_turnaround = new QSpinBox(group);
    m_turnaround->setObjectName(QStringLiteral("SpinTurnaround"));
    // The upper bound is 600000 ms, ten minutes; the arrows step in 50 ms.
    m_turnaround->setRange(0, 600000); // as dtuctl's --reply-timeout
    m_turnaround->setSingleStep(50);
    m_turnaround->setSuffix(QStringLiteral(" ms"));
    m_turnaround->setToolTip(tr("从站收到请求后多久开始应答；应答窗口另加请求和应答在线路上的时间"));
    auto *row = new QHBoxLayout(group);
    row->addWidget(new QLabel(tr("子站地址 "), group));
    row->addWidget(m_slave);
    row->addWidget(m_apply);
    row->addWidget(m_autoRead);
    row->addWidget(m_read);
    row->addWidget(m_range);
    row->addWidget(new QLabel(tr("应答等待"), group));
    row->addWidget(m_turnaround);
    row->addStretch();

    m_pages = new QTabWidget(this);
    auto *instruments = new QWidget(m_pages);
    instruments->setObjectName(QStringLiteral("PageInstruments"));
    m_pages->addTab(instruments, tr("仪表面板"));

    auto *gauges = new QGridLayout;
    for (int n = 0; n < 8; ++n) {
        const QString caption = n == 0 ? QStringLiteral("AIN0 ") : QStringLiteral("AIN%1").arg(n);
        m_gauges[n] = new DialGauge(caption, instruments);
        m_gauges[n]->setObjectName(QStringLiteral("Gauge%1").arg(n + 1));
        // This placeholder stays until the first showGaugeLabels call replaces it with the gauge's
        // own text.
        m_valueLabels[n] = new QLabel(QStringLiteral("0.0    "), instruments);
        m_valueLabels[n]->setObjectName(QStringLiteral("LabelValue%1").arg(n + 1));
        m_valueLabels[n]->setAlignment(Qt::AlignCenter);
        QFont big = m_valueLabels[n]->font();
        big.setPointSize(big.pointSize() + 2);
        big.setBold(true);
        m_valueLabels[n]->setFont(big);
        // Each gauge row is followed by its label row: gauge n goes to row (n/4)*2 and column n%4,
        // and its label goes one row below. For example, n=5 puts the gauge at row 2, column 1 and
        // its label at row 3, which gives two bands of four.
        gauges->addWidget(m_gauges[n], (n / 4) * 2, n % 4);
        gauges->addWidget(m_valueLabels[n], (n / 4) * 2 + 1, n % 4);
    }
    auto *inputs = new QGroupBox(tr("开关量输入显示(DI)"), instruments);
    auto *inputRow = new QHBoxLayout(inputs);
    for (int n = 0; n < 4; ++n) {
        m_leds[n] = new RoundLed(n == 0 ? QStringLiteral("DI0 ") : QStringLiteral("DI%1").arg(n), inputs);
        m_leds[n]->setObjectName(QStringLiteral("Led%1").arg(n + 1));
        inputRow->addWidget(m_leds[n]);
    }
    auto *outputs = new QGroupBox(tr("开关量输出控制(DO)"), instruments);
    auto *outputRow = new QHBoxLayout(outputs);
    for (int n = 0; n < 4; ++n) {
        m_rockers[n] = new RockerSwitch(QStringLiteral("DO%1").arg(n + 1), outputs);
        m_rockers[n]->setObjectName(QStringLiteral("Rocker%1").arg(n + 1));
        outputRow->addWidget(m_rockers[n]);
    }
    auto *switches = new QHBoxLayout;
    switches->addWidget(inputs);
    switches->addWidget(outputs);
    // A maximum vertical policy holds both switch groups at their size hint, so the gauge grid,
    // added with stretch 1, takes the spare height.
    inputs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    outputs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *page = new QVBoxLayout(instruments);
    page->addLayout(gauges, 1);
    page->addLayout(switches);

    m_trend = new RtuTrend(m_pages);
    m_trend->setObjectName(QStringLiteral("PageTrend"));
    m_pages->addTab(m_trend, tr("趋势图"));

    // The range sets the gauges' scale; each label shows its gauge's
    // position on the new scale.
    connect(m_range, &QComboBox::currentTextChanged, this, &RtuTab::applyRange);
    // addItems already selected the first range before the connect, so no change signal will come
    // for it; the initial scale has to be set here by hand.
    for (DialGauge *gauge : m_gauges)
        gauge->setMaximum(rangeMaximum(m_range->currentText()));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_pages, 1);
}

// The first "-number" in the text is the maximum. For "0-5V" the capture is "5", giving 5; for
// "0-20mA" it gives 20. A text with no such number, or one that parses to 0, falls back to 20.
double RtuTab::rangeMaximum(const QString &range)
{
    // "0-20mA", "0-5V": the number after the dash.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("-(\\d+(?:\\.\\d+)?)")).match(range);
    const double maximum = m.hasMatch() ? m.captured(1).toDouble() : 0;
    return maximum > 0 ? maximum : 20.0;
}

void RtuTab::applyRange()
{
    // Every gauge gets the same maximum. The labels are then redone because a label shows its
    // gauge's position, and that position changes with the scale.
    const double maximum = rangeMaximum(m_range->currentText());
    for (DialGauge *gauge : m_gauges)
        gauge->setMaximum(maximum);
    showGaugeLabels();
}

void RtuTab::showGaugeLabels()
{
    // Each label shows its gauge's position, so a value past the scale
    // reads as the scale's end, in red like its pointer; a value that is no
    // number says so, in grey.
    for (int n = 0; n < 8; ++n) {
        const DialGauge *gauge = m_gauges[n];
        m_valueLabels[n]->setText(gauge->valueText());
        // Not-a-number is tested before out-of-range, so it takes the grey. An ordinary value gets
        // an empty style sheet, which clears a colour left from an earlier reading.
        m_valueLabels[n]->setStyleSheet(gauge->isNotANumber()   ? QStringLiteral("color: rgb(120, 120, 120);")
                                        : gauge->isOutOfRange() ? QStringLiteral("color: rgb(210, 30, 30);")
                                                                : QString());
    }
}
