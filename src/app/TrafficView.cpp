/*
 * Builds a table over a TrafficLog, seen through a TrafficFilter, with a bar of switches, search
 * and export above it. The log holds the lines, the filter picks which rows show, and search, copy
 * and export all read the filter, so each leaves out hidden kinds. Two flags share the scroll
 * state: m_following says whether the view sticks to the end, and m_appending keeps the scroll
 * made for a new line from being read as the user's own move. Copy and export render rows through
 * trafficexport with the current time setting.
 */
#include "TrafficView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TrafficView::TrafficView(const QList<TrafficKind> &kinds, const TrafficLog::Budget &budget, QWidget *parent)
    : QWidget(parent), m_log(new TrafficLog(budget, this)), m_filter(new TrafficFilter(this))
{
    // The table sees only the filter, so every row number it reports is a filter row, not a log
    // row.
    m_filter->setSourceModel(m_log);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("TrafficLines"));
    m_table->setModel(m_filter);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row one line high: laying out a new line costs the same
    // however many there are.
    QHeaderView *rows = m_table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    QHeaderView *columns = m_table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    // The time column is as wide as "00:00:00.000" plus 12 pixels; the text column starts at sixty
    // digit widths, and the last column stretches over the rest.
    columns->resizeSection(TrafficLog::TimeColumn, m_table->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 12);
    columns->resizeSection(TrafficLog::TextColumn, m_table->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 60);

    auto *copy = new QAction(tr("复制"), m_table);
    copy->setShortcut(QKeySequence::Copy);
    // With a widget shortcut, Ctrl+C copies lines only while the table has focus, so the search
    // field keeps its own copy.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TrafficView::copySelection);
    m_table->addAction(copy);
    // The same copy action is also the table's right-click menu.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    m_timeBox = new QCheckBox(tr("时间"), this);
    m_timeBox->setObjectName(QStringLiteral("CheckBoxShowTime"));
    m_timeBox->setChecked(true);
    // Only the column is hidden here; copy and export ask isTimeShown, so they follow the box as
    // well.
    connect(m_timeBox, &QCheckBox::toggled, this,
            [this](bool on) { m_table->setColumnHidden(TrafficLog::TimeColumn, !on); });
    bar->addWidget(m_timeBox);
    for (TrafficKind kind : kinds) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("ButtonShowKind%1").arg(int(kind)));
        button->setText(trafficexport::kindName(kind));
        button->setCheckable(true);
        button->setChecked(true);
        button->setToolTip(tr("显示或隐藏这类行"));
        // Refiltering can change the scroll range under a following view, so it is pinned to the
        // end again.
        connect(button, &QToolButton::toggled, this, [this, kind](bool on) {
            m_filter->setKindShown(kind, on);
            if (m_following)
                m_table->scrollToBottom();
        });
        bar->addWidget(button);
        m_switches.append({kind, button});
    }
    bar->addStretch(1);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("EditSearch"));
    m_search->setPlaceholderText(tr("查找"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(200);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { findNext(); });
    // Any edit of the search text clears the "not found" left by the last search.
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_searchState->clear(); });
    bar->addWidget(m_search);
    auto *previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("ButtonFindPrevious"));
    previous->setText(tr("上一个"));
    connect(previous, &QToolButton::clicked, this, [this] { findNext(true); });
    bar->addWidget(previous);
    auto *next = new QToolButton(this);
    next->setObjectName(QStringLiteral("ButtonFindNext"));
    next->setText(tr("下一个"));
    connect(next, &QToolButton::clicked, this, [this] { findNext(); });
    bar->addWidget(next);
    m_searchState = new QLabel(this);
    m_searchState->setObjectName(QStringLiteral("LabelSearchState"));
    bar->addWidget(m_searchState);
    auto *exportButton = new QToolButton(this);
    exportButton->setObjectName(QStringLiteral("ButtonExportShown"));
    exportButton->setText(tr("导出..."));
    exportButton->setToolTip(tr("把显示的行导出为文本或CSV文件"));
    connect(exportButton, &QToolButton::clicked, this, &TrafficView::chooseExport);
    bar->addWidget(exportButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(m_table, 1);

    // The view follows new lines unless the user moved away from the end.
    QScrollBar *scroll = m_table->verticalScrollBar();
    // The bar at its maximum means the user is at the end; while appended() scrolls, m_appending
    // keeps that scroll from being taken for the user's.
    connect(scroll, &QScrollBar::valueChanged, this, [this, scroll](int value) {
        if (!m_appending)
            m_following = value >= scroll->maximum();
    });
    // New or refiltered rows change the range without the user moving, so a following view goes
    // back to the bottom.
    connect(scroll, &QScrollBar::rangeChanged, this, [this] {
        if (m_following)
            m_table->scrollToBottom();
    });
    connect(m_log, &TrafficLog::appended, this, &TrafficView::appended);
}

// Looks through the switches made in the constructor; a kind this window was not given has none
// and yields nullptr.
QToolButton *TrafficView::kindSwitch(TrafficKind kind) const
{
    for (const auto &[k, button] : m_switches)
        if (k == kind)
            return button;
    return nullptr;
}

void TrafficView::setTimeShown(bool shown)
{
    m_timeBox->setChecked(shown);
}

bool TrafficView::isTimeShown() const
{
    return m_timeBox->isChecked();
}

void TrafficView::appended()
{
    if (!m_following)
        return;
    // The flag is raised only around this scroll, so valueChanged keeps m_following as it was.
    m_appending = true;
    m_table->scrollToBottom();
    m_appending = false;
}

bool TrafficView::findNext(bool backwards)
{
    const QString wanted = m_search->text();
    const int rows = m_filter->rowCount();
    if (wanted.isEmpty() || rows == 0)
        return false;
    // With no current row the start lies just outside the rows, -1 forward or rows backward, so
    // the first row checked is row 0 or the last row.
    const int current = m_table->currentIndex().isValid() ? m_table->currentIndex().row() : (backwards ? rows : -1);
    for (int step = 1; step <= rows; ++step) {
        // C++ % keeps the sign, so rows is added before the second %. Example: rows 5, current 0,
        // backwards, step 1: (-1 % 5 + 5) % 5 = 4. Over rows steps each row is checked once, the
        // current one last.
        const int row = ((backwards ? current - step : current + step) % rows + rows) % rows;
        // The text and hex columns are both matched, case-insensitively, on their full text; a
        // match in either selects the row's text cell.
        for (int column : {int(TrafficLog::TextColumn), int(TrafficLog::HexColumn)}) {
            if (m_filter->index(row, column).data(TrafficLog::FullTextRole).toString().contains(wanted, Qt::CaseInsensitive)) {
                const QModelIndex found = m_filter->index(row, TrafficLog::TextColumn);
                m_table->setCurrentIndex(found);
                m_table->scrollTo(found, QAbstractItemView::PositionAtCenter);
                // A match near the end keeps the view following; one further up stops it, as a
                // user scroll would.
                m_following = m_table->verticalScrollBar()->value() >= m_table->verticalScrollBar()->maximum();
                m_searchState->clear();
                return true;
            }
        }
    }
    m_searchState->setText(tr("未找到"));
    return false;
}

QString TrafficView::selectedText() const
{
    // selectedRows comes in the order the rows were selected; sorting puts the copied lines back
    // in log order.
    QModelIndexList rows = m_table->selectionModel()->selectedRows(TrafficLog::TextColumn);
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex &i : std::as_const(rows))
        lines << trafficexport::shownLine(*m_filter, i.row(), isTimeShown());
    return lines.join(QLatin1Char('\n'));
}

void TrafficView::copySelection()
{
    const QString text = selectedText();
    // With nothing selected the clipboard is left as it was.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

bool TrafficView::exportShown(const QString &path, QString *error) const
{
    // Only the filter's rows are written, with the time column when it is shown.
    return trafficexport::write(*m_filter, path, isTimeShown(), error);
}

void TrafficView::chooseExport()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("导出显示的行"), QString(),
                                                      tr("文本文件 (*.txt);;CSV 文件 (*.csv)"));
    // A cancelled dialog gives an empty path and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    // A failed write is passed on as a message signal for the window to show.
    if (!exportShown(path, &error))
        emit message(error);
}
