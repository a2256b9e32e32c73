#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The RTU I/O panel: Modbus settings and the instrument page.
class RtuTab : public QWidget
{
    Q_OBJECT
public:
    explicit RtuTab(QWidget *parent = nullptr);

    QLineEdit *slaveEdit() const { return m_slave; }
    QPushButton *applySlaveButton() const { return m_apply; }
    QCheckBox *autoReadBox() const { return m_autoRead; }
    QPushButton *readButton() const { return m_read; }
    QComboBox *rangeBox() const { return m_range; }

private:
    QLineEdit *m_slave;
    QPushButton *m_apply;
    QCheckBox *m_autoRead;
    QPushButton *m_read;
    QComboBox *m_range;
    QTabWidget *m_pages;
};
