#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QVector>

// A status bar made of fixed text panels, addressed by index.
class PanelStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    // widths: one entry per panel; 0 lets the panel take the rest.
    explicit PanelStatusBar(const QVector<int> &widths, QWidget *parent = nullptr);

    QString panelText(int index) const;
    // The whole text is also the panel's tool tip, for a text longer than
    // the panel.
    void setPanelText(int index, const QString &text);
    // A fixed panel at least wide enough for `sample` in its font.
    void fitPanel(int index, const QString &sample);
    // A widget on the left whose room is kept while it is hidden, so the
    // panels do not move when it shows.
    void addSteadyWidget(QWidget *widget);
    int panelCount() const { return int(m_panels.size()); }

private:
    QVector<QLabel *> m_panels;
};
