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
    void setPanelText(int index, const QString &text);
    int panelCount() const { return int(m_panels.size()); }

private:
    QVector<QLabel *> m_panels;
};
