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
        return;
    }
    if (index.data(ParameterTable::IsPendingRole).toBool())
        option->palette.setColor(QPalette::Text, QColor(0, 0, 200));
    // A written row read back: green when the device holds what was
    // written, red when it does not.
    switch (index.data(ParameterTable::ReadBackRole).toInt()) {
    case ParameterTable::ReadBackEqual:
        option->backgroundBrush = QColor(214, 240, 214);
        break;
    case ParameterTable::ReadBackDiffers:
        option->backgroundBrush = QColor(250, 205, 205);
        break;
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
