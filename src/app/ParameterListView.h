#pragma once

#include <QStyledItemDelegate>

class ParameterTable;
class QTableView;

// Draws header rows bold white on green and pending rows in blue.
class ParameterRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// Shows a parameter list in a view: only name, value text and
// description, at the given widths; the other columns hold data.
void setUpParameterView(QTableView *view, ParameterTable *model, int nameWidth, int valueWidth,
                        int descriptionWidth);
