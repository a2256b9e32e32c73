#pragma once

#include <QStyledItemDelegate>

class ParameterTable;
class QTableView;

// Draws header rows bold white on their list's colour and pending rows in
// blue.
class ParameterRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    ParameterRowDelegate(const QColor &headerColour, QObject *parent)
        : QStyledItemDelegate(parent), m_headerColour(headerColour)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QColor m_headerColour;
};

// Shows a parameter list in a view: only name, value text and
// description, at the given widths; the other columns hold data.
void setUpParameterView(QTableView *view, ParameterTable *model, int nameWidth, int valueWidth,
                        int descriptionWidth, const QColor &headerColour);
