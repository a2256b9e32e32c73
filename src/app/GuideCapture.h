#pragma once

#include <QString>

class MainWindow;

// The pictures of the user guide: each tab at work on the connected
// (simulated) device, saved into a folder; the program quits afterwards.
namespace GuideCapture {

void start(MainWindow &window, const QString &dir);

} // namespace GuideCapture
