/*
 * Declares the interface tab, its getters for the read and write buttons and the table, and the
 * banner height that both the label and its drawn picture use.
 */
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;

// The interface (extension) parameter list of devices that have one.
class InterfaceTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BannerHeight = 89;

    explicit InterfaceTab(QWidget *parent = nullptr);

    QPushButton *readButton() const { return m_read; }
    QPushButton *writeButton() const { return m_write; }
    QTableView *list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_banner;
    QPushButton *m_read;
    QPushButton *m_write;
    QTableView *m_list;
};
