#pragma once

#include "params/ParameterEditor.h"

#include <QObject>

class ParameterTable;
class PollingWindow;
class QComboBox;
class QLineEdit;
class QTableView;
class Session;

// The in-place value editors GEdit and GComboBox, shared by the main and
// the interface list. They lie over the value cell of the selected row of
// whichever list the device serves; the decisions come from
// ParameterEditor.
class RowEditorController : public QObject
{
    Q_OBJECT
public:
    RowEditorController(Session &session, QTableView *mainView, QTableView *interfaceView,
                        PollingWindow *polling, QObject *parent = nullptr);

    QLineEdit *textEditor() const { return m_edit; }
    QComboBox *choiceEditor() const { return m_combo; }
    ParameterEditor &logic() { return m_logic; }

    // Selects a row of a list and opens the editor on it.
    void showRow(ParameterTable *table, int row);

    // Opens the editor for the selected row of the active list.
    void openSelectedRow();
    void hideEditors();
    // Puts the editors over the value cell of the selected row.
    void placeEditors();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *activeView() const;
    int selectedRow(QTableView *view) const;
    // The active list's view and its selected row; false when either is
    // missing.
    bool activeSelection(QTableView **view, int *row) const;
    void putEditorText(const QString &text);
    // The main list is served and its selected row is the polling
    // parameter.
    bool selectsPollingRow() const;
    void onDoubleClicked(QTableView *view);
    void reapplyEditorText(QTableView *view, const QString &number);

    Session &m_session;
    ParameterEditor &m_logic;
    QTableView *m_mainView;
    QTableView *m_interfaceView;
    PollingWindow *m_polling;
    QLineEdit *m_edit;
    QComboBox *m_combo;
};
