#pragma once

#include <QIcon>
#include <QPixmap>

// The window's pictures, drawn by the program itself: the icons of its
// image list (by index) and the interface tab's banner.
namespace appicons {

// 0 restore defaults, 1 reset, 4 interface parameters; other indices give a
// null icon.
QIcon imageListIcon(int index);

// The interface tab's banner, `height` pixels high, for a width of `width`.
QPixmap interfaceBanner(int width, int height);

} // namespace appicons
