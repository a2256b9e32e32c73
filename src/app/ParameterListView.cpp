#include "ParameterListView.h"

#include "params/ParameterTable.h"

#include <QHeaderView>
#include <QTableView>

void ParameterRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(ParameterTable::IsHeaderRole).toBool()) {
        option->font.setBold(true);
        option->backgroundBrush = m_headerColour;
        option->palette.setColor(QPalette::Text, Qt::white);
        option->palette.setColor(QPalette::HighlightedText, Qt::white);
    } else if (index.data(ParameterTable::IsPendingRole).toBool()) {
        option->palette.setColor(QPalette::Text, QColor(0, 0, 200));
    }
}

void setUpParameterView(QTableView *view, ParameterTable *model, int nameWidth, int valueWidth,
                        int descriptionWidth, const QColor &headerColour)
{
    view->setModel(model);
    view->setItemDelegate(new ParameterRowDelegate(headerColour, view));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(true);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(24);
    for (int c : {ParameterTable::Number, ParameterTable::HexValue, ParameterTable::OnList,
                  ParameterTable::OnGet, ParameterTable::OnSet})
        view->setColumnHidden(c, true);
    view->setColumnWidth(ParameterTable::Name, nameWidth);
    view->setColumnWidth(ParameterTable::ValueText, valueWidth);
    view->setColumnWidth(ParameterTable::Description, descriptionWidth);
    view->horizontalHeader()->setStretchLastSection(true);
}
