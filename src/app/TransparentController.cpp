/*
 * Wires a TransparentTab to the Session: the reporter's dialogue lines go into the tab's
 * TrafficView, the counter text into its status bar, and the send button runs send() through
 * DeviceControls. send() takes the input and hex flag, hands them with repeats, interval and a
 * stop check to session.transparent(), then records the history and clears what was sent. The stop
 * button only sets m_stopAsked, which the running send reads through the lambda it was given.
 * History items keep text and hex flag in item data roles, so picking one restores both.
 */
#include "TransparentController.h"

#include "DeviceControls.h"
#include "DeviceTexts.h"
#include "TrafficView.h"
#include "PanelStatusBar.h"
#include "TransparentTab.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

TransparentController::TransparentController(Session &session, TransparentTab *tab, DeviceControls &controls,
                                             QObject *parent)
    : QObject(parent), m_session(session), m_tab(tab), m_input(tab->input())
{
    tab->dialogue()->log()->follow(session.operations());
    connect(&session.reporter(), &Reporter::dialogueLogged, tab->dialogue()->log(), &TrafficLog::add);
    connect(&session, &Session::counterText, this,
            [tab](const QString &text) { tab->counterBar()->setPanelText(0, shownText(text)); });
    connect(tab->hexBox(), &QCheckBox::toggled, this, [this](bool on) {
        // The tick is written to the session state and also names the mode in the input group's
        // title.
        m_session.state().showHex = on;
        m_tab->inputGroup()->setTitle(on ? tr("文字输入窗口[HEX模式]") : tr("文字输入窗口(文本模式)"));
    });
    connect(tab->resetCountersButton(), &QPushButton::clicked, this, [this] { m_session.link().resetCounters(); });
    connect(tab->sendButton(), &QPushButton::clicked, this,
            [this, &controls] { controls.deviceAction(sender(), [this] { send(); }); });
    // Stop only raises a flag; send() lowers it again before each send starts.
    connect(tab->stopButton(), &QPushButton::clicked, this, [this] { m_stopAsked = true; });
    tab->intervalBox()->setValue(settings::sendIntervalMs());
    connect(tab->intervalBox(), &QSpinBox::editingFinished, this, &TransparentController::saveSettings);
    showHistory(settings::sendHistory());
    connect(tab->historyBox(), &QComboBox::activated, this, [this](int index) {
        QComboBox *history = m_tab->historyBox();
        // The hex box is set before the text, so the title already names the entry's mode when its
        // text is put in.
        m_tab->hexBox()->setChecked(history->itemData(index, HistoryHexRole).toBool());
        m_tab->input()->setPlainText(history->itemData(index, HistoryTextRole).toString());
    });
    // Every click appends a CRC, whether it ticks or unticks the box.
    connect(tab->crcBox(), &QCheckBox::clicked, this, [this] {
        QPlainTextEdit *input = m_tab->input();
        // Text that is not valid hex is reported and left unchanged; otherwise the CRC is appended
        // to it.
        if (const QString bad = TransparentTest::hexInputError(input->toPlainText()); !bad.isEmpty())
            m_session.reporter().tellUser(bad);
        else
            input->setPlainText(TransparentTest::appendModbusCrc(input->toPlainText()));
    });
    // eventFilter compares the watched object with m_input, kept in the constructor's initializer
    // list before this.
    m_input->installEventFilter(this);
    controls.add(tab->sendButton());
}

void TransparentController::saveSettings() const
{
    settings::setSendIntervalMs(m_tab->intervalBox()->value());
}

void TransparentController::send()
{
    // Text and mode are copied once; the clear at the end compares the box with this copy.
    const settings::HistoryEntry entry{m_tab->input()->toPlainText(), m_tab->hexBox()->isChecked()};
    m_stopAsked = false;
    m_tab->stopButton()->setEnabled(true);
    const bool untilStopped = m_tab->repeatChoice() == TransparentTab::RepeatUntilStopped;
    const SendOutcome outcome = m_session.transparent().send(
        entry.text, entry.hex, m_tab->repeatText(),
        {m_tab->intervalBox()->value(), [this] { return m_stopAsked; }, untilStopped},
        m_tab->crcEverySendBox()->isChecked());
    // The stop button goes off again once the send returns, however it ended.
    m_tab->stopButton()->setEnabled(false);
    saveSettings();
    // Only sends that started, with text no longer than MaxHistoryText, are remembered; the list
    // rememberSend returns is shown at once.
    if (outcome.started && entry.text.size() <= settings::MaxHistoryText)
        showHistory(settings::rememberSend(entry));
    // What was sent is cleared; text typed meanwhile is the user's next
    // input and stays.
    if (outcome.complete() && m_tab->input()->toPlainText() == entry.text)
        m_tab->input()->clear();
}

void TransparentController::showHistory(const QVector<settings::HistoryEntry> &history)
{
    QComboBox *box = m_tab->historyBox();
    box->clear();
    for (const settings::HistoryEntry &e : history) {
        // simplified() folds line breaks and runs of spaces into one space; a 100-character entry
        // shows its first 60 and "…", while the full text stays in HistoryTextRole.
        QString shown = e.text.simplified();
        if (shown.size() > 60)
            shown = shown.left(60) + QStringLiteral("…");
        box->addItem((e.hex ? QStringLiteral("[HEX] ") : tr("[文本] ")) + shown);
        box->setItemData(box->count() - 1, e.text, HistoryTextRole);
        box->setItemData(box->count() - 1, e.hex, HistoryHexRole);
    }
    // No entry stays current, so the box shows its placeholder.
    box->setCurrentIndex(-1);
}

bool TransparentController::eventFilter(QObject *watched, QEvent *event)
{
    // In hex mode the input window takes hex digits, Backspace and Delete;
    // pasted text is not filtered. The event's type is looked at first: the
    // box also reports its own teardown here, when the tab around it is
    // half destroyed and must not be touched.
    if (event->type() == QEvent::KeyPress && watched == m_input && m_tab->hexBox()->isChecked()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        // Keys without text, such as arrows, and any Ctrl combination pass, so moving, selecting
        // and Ctrl+V still work.
        const bool editingKey = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
                                || key->modifiers() & Qt::ControlModifier || typed.isEmpty();
        const bool hexDigit = typed.size() == 1 && QStringLiteral("0123456789abcdefABCDEF").contains(typed[0]);
        // Returning true drops the key: "g" or a space typed in hex mode never reaches the box.
        if (!editingKey && !hexDigit)
            return true;
    }
    return QObject::eventFilter(watched, event);
}
