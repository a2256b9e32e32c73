/*
 * Decides how parameter list rows look and sets up a table view to show a ParameterTable. The
 * delegate starts from the default style for each cell and then changes it from the roles the
 * model reports. Header rows are handled first and return early. Other rows get blue text when
 * pending, then a background colour or font chosen by where the value came from.
 * setUpParameterView attaches the model and a new delegate to the view, makes the view read-only
 * with single-row selection, and hides the columns that only carry data.
 */
#include "ParameterListView.h"

#include "params/ParameterTable.h"

#include <QHeaderView>
#include <QTableView>

void ParameterRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Because of the return, a header row never takes the pending or origin styling, even if its
    // data carries those roles.
    if (index.data(ParameterTable::IsHeaderRole).toBool()) {
        option->font.setBold(true);
        option->backgroundBrush = m_headerColour;
        option->palette.setColor(QPalette::Text, Qt::white);
        option->palette.setColor(QPalette::HighlightedText, Qt::white);
        return;
    }
    // Kept in a variable because the Stale case needs it too: a pending Stale row keeps its blue
    // text and only turns italic.
    const bool pending = index.data(ParameterTable::IsPendingRole).toBool();
    if (pending)
        option->palette.setColor(QPalette::Text, QColor(0, 0, 200));
    // A written row read back: green when the device holds what was
    // written, red when it does not. A value the device may no longer hold
    // is grey, one no read can check is italic; the tooltip says which.
    using Origin = ParameterTable::Origin;
    // The role's int is cast straight to Origin; any value other than the four listed falls to
    // default and leaves the style as it is.
    switch (Origin(index.data(ParameterTable::OriginRole).toInt())) {
    case Origin::Kept:
        option->backgroundBrush = QColor(214, 240, 214);
        break;
    case Origin::NotKept:
        option->backgroundBrush = QColor(250, 205, 205);
        break;
    case Origin::Stale:
        if (!pending)
            option->palette.setColor(QPalette::Text, QColor(128, 128, 128));
        option->font.setItalic(true);
        break;
    case Origin::NotVerifiable:
        option->font.setItalic(true);
        break;
    default:
        break;
    }
}

void setUpParameterView(QTableView *view, ParameterTable *model, int nameWidth, int valueWidth,
                        int descriptionWidth, const QColor &headerColour)
{
    view->setModel(model);
    // The delegate is parented to the view, so it is deleted with the view; each call creates a
    // new delegate.
    view->setItemDelegate(new ParameterRowDelegate(headerColour, view));
    // With no edit triggers, double-clicks and key presses never open an in-place editor through
    // the view itself.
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
    // The rightmost shown column takes whatever width is left after the fixed widths.
    view->horizontalHeader()->setStretchLastSection(true);
}
