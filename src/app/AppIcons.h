#pragma once

#include <QIcon>
#include <QPixmap>

// The window's pictures, drawn by the program itself: the icons of its
// image list (by index) and the interface tab's banner.
namespace appicons {

// 0 restore defaults, 1 reset, 4 interface parameters; other indices give a
// null icon. (The menu bar would show 0 and 1 instead of their captions, so
// they are drawn for menus and tool bars only.)
QIcon imageListIcon(int index);

// The interface tab's banner, `height` pixels high, for a width of `width`.
QPixmap interfaceBanner(int width, int height);

} // namespace appicons
