#include "RowEditorController.h"

#include "Application.h"
#include "PickOnlyFilter.h"
#include "PollingWindow.h"
#include "params/ParameterTable.h"
#include "session/Session.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QApplication>
#include <QTableView>

RowEditorController::RowEditorController(Session &session, QTableView *mainView, QTableView *interfaceView,
                                         PollingWindow *polling, QObject *parent)
    : QObject(parent), m_session(session), m_logic(session.editor()), m_mainView(mainView), m_interfaceView(interfaceView),
      m_polling(polling)
{
    m_edit = new QLineEdit(mainView->viewport());
    m_edit->setObjectName(QStringLiteral("GEdit"));
    m_edit->hide();
    m_edit->installEventFilter(this);
    QFont editorFont = m_edit->font();
    editorFont.setPointSize(11);
    m_edit->setFont(editorFont);
    m_combo = new QComboBox(mainView->viewport());
    m_combo->setObjectName(QStringLiteral("GComboBox"));
    m_combo->hide();
    PickOnlyFilter::install(m_combo, PickOnlyFilter::Keys::RefuseEvery);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (QTableView *view = activeView())
            m_logic.textChanged(selectedRow(view), text);
    });
    connect(m_combo, &QComboBox::activated, this, [this] {
        if (QTableView *view = activeView())
            m_logic.choiceMade(selectedRow(view), m_combo->currentText());
    });
    connect(&session.parameters(), &ParameterIo::editorsHidden, this, &RowEditorController::hideEditors);
    connect(&session.parameters(), &ParameterIo::rowSelected, this, &RowEditorController::showRow);
    connect(&session.parameters(), &ParameterIo::editorTextCleared, this, [this] {
        if (m_edit->isVisible())
            putEditorText(QString());
        if (m_combo->isVisible())
            m_combo->setCurrentIndex(-1);
    });
    for (QTableView *view : {mainView, interfaceView}) {
        // A click on a row opens its editor ready for typing; the keyboard
        // moving through the list keeps the focus in the list.
        connect(view, &QTableView::clicked, this, [this] {
            openSelectedRow();
            if (m_edit->isVisible() && !m_edit->isReadOnly())
                m_edit->setFocus();
        });
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, view] {
                    if (view == activeView())
                        openSelectedRow();
                });
        connect(view, &QTableView::doubleClicked, this, [this, view] { onDoubleClicked(view); });
        // Whatever moves the cells (scrolling, resized columns, rows hidden
        // or shown, a resized window) repaints the list: the editors follow
        // then, and an idle window has nothing to watch.
        view->viewport()->installEventFilter(this);
    }
}

QTableView *RowEditorController::activeView() const
{
    const ParameterTable *list = m_logic.activeList();
    if (list == &m_session.lists().main)
        return m_mainView;
    if (list == &m_session.lists().interface)
        return m_interfaceView;
    return nullptr;
}

int RowEditorController::selectedRow(QTableView *view) const
{
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void RowEditorController::putEditorText(const QString &text)
{
    // The program's own text is no edit: the change notification that
    // follows is passed over. No notification comes when nothing changes.
    m_logic.suppressEditChange = m_edit->text() != text;
    m_edit->setText(text);
}

void RowEditorController::showRow(ParameterTable *table, int row)
{
    QTableView *view = table == &m_session.lists().main ? m_mainView : m_interfaceView;
    view->selectRow(row);
    view->setFocus();
    openSelectedRow();
}

void RowEditorController::hideEditors()
{
    m_edit->hide();
    m_combo->hide();
}

bool RowEditorController::activeSelection(QTableView **view, int *row) const
{
    *view = activeView();
    *row = *view ? selectedRow(*view) : -1;
    return *row >= 0;
}

void RowEditorController::openSelectedRow()
{
    QTableView *view;
    int row;
    if (!activeSelection(&view, &row))
        return;
    hideEditors();
    m_combo->setCurrentIndex(-1);
    putEditorText(QString());
    for (QWidget *editor : {static_cast<QWidget *>(m_edit), static_cast<QWidget *>(m_combo)})
        if (editor->parentWidget() != view->viewport())
            editor->setParent(view->viewport());

    const EditorView shown = m_logic.openRowEditor(row);
    if (!shown.message.isEmpty()) {
        // Not modal to the event loop: the editor may open in the middle of
        // a write, which must not gain a second event loop.
        auto *box = new QMessageBox(QMessageBox::Warning, programTitle(), shown.message, QMessageBox::Ok,
                                    view->window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    switch (shown.mode) {
    case EditorView::Hidden:
        break;
    case EditorView::Choice:
        m_combo->clear();
        m_combo->addItems(shown.items);
        m_combo->setCurrentIndex(shown.selectedItem);
        if (!shown.choiceText.isEmpty()) {
            m_combo->setEditable(true); // only to show a text that is no item
            m_combo->lineEdit()->setReadOnly(true);
            m_combo->setEditText(shown.choiceText);
        } else {
            m_combo->setEditable(false);
        }
        m_combo->show();
        break;
    case EditorView::Text:
        // The row's Length limits typing (the key filter), not the text: a
        // longer value from the device is shown whole and never cut.
        if (shown.hasText)
            putEditorText(shown.text);
        m_edit->setReadOnly(m_logic.isLocked(row));
        m_edit->show();
        break;
    }
    placeEditors();
}

void RowEditorController::placeEditors()
{
    QTableView *view;
    int row;
    if (!activeSelection(&view, &row))
        return;
    const QRect cell = view->visualRect(view->model()->index(row, ParameterTable::ValueText));
    for (QWidget *editor : {static_cast<QWidget *>(m_edit), static_cast<QWidget *>(m_combo)}) {
        if (editor->parentWidget() == view->viewport() && editor->geometry() != cell)
            editor->setGeometry(cell);
    }
}

bool RowEditorController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && (watched == m_mainView->viewport() || watched == m_interfaceView->viewport())) {
        // Moved after this paint, not in the middle of it; a move paints
        // again, and the next look finds them in place.
        QMetaObject::invokeMethod(this, &RowEditorController::placeEditors, Qt::QueuedConnection);
        return false;
    }
    if (watched == m_edit) {
        if (event->type() == QEvent::MouseButtonDblClick && selectsPollingRow()) {
            // The editor covers the value cell: a double-click on the cell
            // reaches the editor, not the list, and opens the polling window
            // as one on the name does.
            onDoubleClicked(m_mainView);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const QString typed = static_cast<QKeyEvent *>(event)->text();
            const int lengthAfter = int(m_edit->text().size() - m_edit->selectedText().size()) + 1;
            if (typed.size() == 1 && typed[0].isPrint() && !m_logic.acceptsKey(typed[0], lengthAfter))
                return true; // refused by the row's Mask or Length
        } else if (event->type() == QEvent::KeyRelease) {
            QTableView *view = activeView();
            if (view && !static_cast<QKeyEvent *>(event)->isAutoRepeat() && !m_edit->isReadOnly())
                m_logic.keyReleased(selectedRow(view), m_edit->text());
        }
    }
    return QObject::eventFilter(watched, event);
}

bool RowEditorController::selectsPollingRow() const
{
    if (activeView() != m_mainView)
        return false;
    const int row = selectedRow(m_mainView);
    return row >= 0 && m_session.lists().main.row(row).number == ParameterRow::pollingNumber();
}

void RowEditorController::onDoubleClicked(QTableView *view)
{
    if (view == m_interfaceView) {
        // The interface list only hands the keyboard to the shown editor.
        if (m_edit->isVisible())
            m_edit->setFocus();
        else if (m_combo->isVisible())
            m_combo->setFocus();
        return;
    }
    if (view != activeView())
        return;
    int row = selectedRow(view);
    if (row < 0)
        return;
    const QString number = m_session.lists().main.row(row).number;
    // Only a row with an open text editor takes its text again: a locked
    // row, a pick list or a header is not touched by a double-click.
    if (!m_edit->isVisible() || m_edit->isReadOnly())
        return;
    if (selectsPollingRow()) {
        // Modal to the window, but no event loop of its own: an operation
        // waiting for the device meanwhile goes on.
        connect(
            m_polling, &QDialog::finished, this,
            [this, view, number](int result) {
                if (result == QDialog::Accepted)
                    putEditorText(m_polling->resultText());
                reapplyEditorText(view, number);
            },
            Qt::SingleShotConnection);
        m_polling->open();
        return;
    }
    reapplyEditorText(view, number);
}

void RowEditorController::reapplyEditorText(QTableView *view, const QString &number)
{
    // The editor's text is applied to the row again and the row is marked
    // pending; for the polling row the text is the composed polling
    // parameter.
    ParameterTable &list = m_session.lists().main;
    const QString text = m_edit->text();
    putEditorText(QString());
    const int row = list.findRowExact(number);
    if (row < 0)
        return;
    m_session.lists().addPending(list, number);
    view->selectRow(row);
    view->setFocus();
    openSelectedRow();
    m_logic.suppressEditChange = false;
    if (m_edit->text() == text)
        m_logic.textChanged(row, text);
    else
        m_edit->setText(text);
    list.setRowValueText(number, text);
}
