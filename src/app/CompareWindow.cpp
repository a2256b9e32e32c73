/*
 * Shows a ParameterComparison as a read-only five-column table, with a summary line and two
 * buttons for working with the device. show keeps a copy of the comparison, and the write button
 * emits the differing numbers from that copy. The take button's signal carries no data. Rows
 * appear in the order the comparison gives them.
 */
#include "CompareWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>


CompareWindow::CompareWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CompareWindow"));
    setWindowTitle(tr("参数比较"));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("LabelCompareSummary"));
    m_rows = new QTableWidget(0, 5, this);
    m_rows->setObjectName(QStringLiteral("ListViewCompare"));
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->verticalHeader()->hide();
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_writeDifferences = new QPushButton(tr("写入不同的参数"), this);
    m_writeDifferences->setObjectName(QStringLiteral("ButtonWriteDifferences"));
    m_writeDifferences->setToolTip(tr("把列表中与设备不同的参数写入设备（按“设置”的规则）"));
    m_takeDeviceValues = new QPushButton(tr("采用设备的值"), this);
    m_takeDeviceValues->setObjectName(QStringLiteral("ButtonTakeDeviceValues"));
    m_takeDeviceValues->setToolTip(tr("把设备中的值放入列表"));
    auto *close = new QPushButton(tr("关闭"), this);
    close->setObjectName(QStringLiteral("ButtonCompareClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    // m_comparison is read at click time, so a later show call changes which numbers are sent.
    connect(m_writeDifferences, &QPushButton::clicked, this,
            [this] { emit writeDifferencesAsked(m_comparison.differingNumbers()); });
    connect(m_takeDeviceValues, &QPushButton::clicked, this, &CompareWindow::takeDeviceValuesAsked);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_writeDifferences);
    buttons->addWidget(m_takeDeviceValues);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_rows, 1);
    layout->addLayout(buttons);
    resize(820, 520);
}

void CompareWindow::show(const ParameterComparison &comparison, const QString &theirsName, bool withDevice)
{
    m_comparison = comparison;
    // The headers are set on every call because the fourth caption names the other side, which
    // changes from call to call.
    m_rows->setHorizontalHeaderLabels({tr("参数号"), tr("参数名称"), tr("列表中的值"), theirsName, tr("比较")});
    m_rows->setRowCount(int(comparison.rows.size()));
    const QColor differs(250, 205, 205);
    for (int i = 0; i < comparison.rows.size(); ++i) {
        const RowComparison &r = comparison.rows[i];
        const QStringList cells{r.number, r.name, ParameterComparison::valueText(r.mineText, r.mineHex),
                                ParameterComparison::valueText(r.theirsText, r.theirsHex),
                                ParameterComparison::stateText(r.state)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Every cell of a differing row gets the highlight, not only its value cells.
            if (r.differs())
                item->setBackground(differs);
            m_rows->setItem(i, c, item);
        }
    }
    m_rows->resizeColumnsToContents();
    const int differing = comparison.differing();
    // Rows that were not read are left out of the count; for example, 30 rows with 4 unread and 3
    // differing give "26, 3 differ", plus a note about the 4.
    const int compared = int(comparison.rows.size()) - comparison.notRead();
    QString summary = differing == 0 ? tr("%1 个参数全部相同").arg(compared)
                                     : tr("%1 个参数中 %2 个不同，不同的排在前面").arg(compared).arg(differing);
    if (comparison.notRead() > 0)
        summary += tr("（另有 %1 个参数不读取，无法比较）").arg(comparison.notRead());
    m_summary->setText(summary);
    // Without a device both buttons are hidden; with a device they are shown, but disabled when
    // nothing differs.
    m_writeDifferences->setVisible(withDevice);
    m_takeDeviceValues->setVisible(withDevice);
    m_writeDifferences->setEnabled(differing > 0);
    m_takeDeviceValues->setEnabled(differing > 0);
    // QDialog::show is named explicitly because this class's show overload hides it. raise brings
    // an already open window to the front.
    QDialog::show();
    raise();
}
