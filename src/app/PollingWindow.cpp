/*
 * Builds the polling dialog as twelve grid rows, each with a use box, a query field and a CRC box,
 * plus OK and Cancel buttons. queries() reads every row in order, and accept() composes the result
 * text from them before closing. The result therefore changes only on OK; Cancel keeps the text
 * from the last OK.
 */
#include "PollingWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PollingWindow::PollingWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Unit3"));
    setWindowTitle(tr("轮询配置窗口"));
    auto *grid = new QGridLayout;
    // Counting from 1 numbers the labels and object names 1 to 12 and leaves grid row 0 empty.
    for (int i = 1; i <= RowCount; ++i) {
        Row row;
        row.used = new QCheckBox(tr("字串%1").arg(i), this);
        row.used->setObjectName(QStringLiteral("CheckBoxString%1").arg(i));
        row.text = new QLineEdit(this);
        row.text->setObjectName(QStringLiteral("EditString%1").arg(i));
        row.crc = new QCheckBox(QStringLiteral("Modbus CRC"), this);
        row.crc->setObjectName(QStringLiteral("CheckBoxCrc%1").arg(i));
        grid->addWidget(row.used, i, 0);
        grid->addWidget(row.text, i, 1);
        grid->addWidget(row.crc, i, 2);
        m_rows << row;
    }
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ButtonPollingOk"));
    QPushButton *cancel = buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonPollingCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PollingWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    resize(520, 420);
}

QVector<PollingQuery> PollingWindow::queries() const
{
    QVector<PollingQuery> out;
    for (const Row &row : m_rows)
        out.append({row.used->isChecked(), row.text->text(), row.crc->isChecked()});
    return out;
}

void PollingWindow::accept()
{
    // Composed before the dialog closes, so a caller reading resultText right after exec returns
    // gets the new text.
    m_result = composePollingText(queries());
    QDialog::accept();
}
