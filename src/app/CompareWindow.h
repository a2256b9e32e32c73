#pragma once

#include "params/ParameterComparison.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

// "参数比较": two parameter sets side by side, the rows that differ first
// and marked. Against the device it offers to write the rows that differ
// or to take the device's values into the list.
class CompareWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CompareWindow(QWidget *parent = nullptr);

    // `theirsName`: what the right column holds ("设备中的值", a file name);
    // `withDevice`: the write and take buttons are offered.
    void show(const ParameterComparison &comparison, const QString &theirsName, bool withDevice);

    const ParameterComparison &comparison() const { return m_comparison; }
    QTableWidget *rows() const { return m_rows; }
    QPushButton *writeDifferencesButton() const { return m_writeDifferences; }
    QPushButton *takeDeviceValuesButton() const { return m_takeDeviceValues; }

signals:
    void writeDifferencesAsked(const QStringList &numbers);
    void takeDeviceValuesAsked();

private:
    ParameterComparison m_comparison;
    QLabel *m_summary;
    QTableWidget *m_rows;
    QPushButton *m_writeDifferences;
    QPushButton *m_takeDeviceValues;
};
