/*
 * Builds one sunken label per entry of `widths` and adds each as a permanent widget, keeping the
 * labels in order so every accessor addresses them by index; an index outside the list reads as
 * empty text and is otherwise ignored.
 */
#include "PanelStatusBar.h"

PanelStatusBar::PanelStatusBar(const QVector<int> &widths, QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int width : widths) {
        auto *label = new QLabel(this);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        if (width > 0)
            label->setFixedWidth(width);
        // Stretch 0 holds a fixed panel at its width; a width of zero or less gets stretch 1 and
        // takes the room left over.
        addPermanentWidget(label, width > 0 ? 0 : 1);
        m_panels << label;
    }
}

QString PanelStatusBar::panelText(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels[index]->text() : QString();
}

void PanelStatusBar::setPanelText(int index, const QString &text)
{
    if (index < 0 || index >= m_panels.size())
        return;
    m_panels[index]->setText(text);
    m_panels[index]->setToolTip(text);
}

void PanelStatusBar::fitPanel(int index, const QString &sample)
{
    if (index < 0 || index >= m_panels.size())
        return;
    QLabel *panel = m_panels[index];
    // A sample 100 pixels wide with a frame width of 1 needs 100 + 2 + 8 = 110; the panel only
    // grows.
    const int needed = panel->fontMetrics().horizontalAdvance(sample) + 2 * panel->frameWidth() + 8;
    if (needed > panel->width())
        panel->setFixedWidth(needed);
}

void PanelStatusBar::addSteadyWidget(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    addWidget(widget);
}
