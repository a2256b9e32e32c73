/*
 * Declares the first tab as a widget that owns all its child widgets through Qt parenting and
 * hands them out through getters. Other code connects signals to these widgets and reads their
 * values. The tab's only behaviour of its own is showSerialOpen.
 */
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The first tab: serial settings, the TCP maintenance connection, and the
// main parameter list with its read and write buttons.
class ParameterTab : public QWidget
{
    Q_OBJECT
public:
    explicit ParameterTab(QWidget *parent = nullptr);

    // Each getter returns a pointer the tab still owns; it is valid for as long as the tab exists.
    QComboBox *portBox() const { return m_portBox; }
    QComboBox *baudBox() const { return m_baudBox; }
    QComboBox *formatBox() const { return m_formatBox; }
    QPushButton *openButton() const { return m_openButton; }
    QCheckBox *autoReconnectBox() const { return m_autoReconnectBox; }
    QGroupBox *tcpGroup() const { return m_tcpGroup; }
    QLineEdit *deviceIpEdit() const { return m_ipEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QPushButton *connectButton() const { return m_connectButton; }
    QPushButton *disconnectButton() const { return m_disconnectButton; }
    QLabel *tcpStateLabel() const { return m_tcpStateLabel; }
    QCheckBox *crcBox() const { return m_crcBox; }
    QPushButton *readButton() const { return m_readButton; }
    QPushButton *writeButton() const { return m_writeButton; }
    QPushButton *compareButton() const { return m_compareButton; }
    QTableView *list() const { return m_list; }

    // Caption and colours of the serial area for an open or closed port.
    void showSerialOpen(bool open);

private:
    // The serial group and button panel have no getters; only showSerialOpen changes them, by
    // repainting both in one colour.
    QGroupBox *m_serialGroup;
    QWidget *m_buttonPanel;
    QComboBox *m_portBox;
    QComboBox *m_baudBox;
    QComboBox *m_formatBox;
    QPushButton *m_openButton;
    QCheckBox *m_autoReconnectBox;
    // The TCP group is returned by tcpGroup() so that other code can show it, since the
    // constructor hides it.
    QGroupBox *m_tcpGroup;
    QLineEdit *m_ipEdit;
    QLineEdit *m_passwordEdit;
    QPushButton *m_connectButton;
    QPushButton *m_disconnectButton;
    QLabel *m_tcpStateLabel;
    QCheckBox *m_crcBox;
    QPushButton *m_readButton;
    QPushButton *m_writeButton;
    QPushButton *m_compareButton;
    QTableView *m_list;
};
