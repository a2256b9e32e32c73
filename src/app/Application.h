#pragma once

// Names the application: the title "参数配置程序", the program name and
// its version. Called once, right after the QApplication is created.
void initApplication();
