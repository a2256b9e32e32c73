#pragma once

#include "consoles/PollingText.h"

#include <QDialog>
#include <QVector>

class QCheckBox;
class QLineEdit;

// "轮询配置窗口": composes the polling parameter from up to twelve query
// strings. Created once; its rows keep their contents between openings.
class PollingWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int RowCount = 12;

    explicit PollingWindow(QWidget *parent = nullptr);

    // The text composed at the last "确定".
    QString resultText() const { return m_result; }
    QVector<PollingQuery> queries() const;

private:
    void accept() override;

    struct Row
    {
        QCheckBox *used;
        QLineEdit *text;
        QCheckBox *crc;
    };
    QVector<Row> m_rows;
    QString m_result;
};
