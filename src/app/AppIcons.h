#pragma once

#include <QIcon>
#include <QPixmap>

// The window's pictures, drawn by the program itself: the icons of its
// image list (by index) and the interface tab's banner.
namespace appicons {

// 4 the interface parameters' tab; other indices give a null icon. (The
// maintenance items 0 and 1 sit in the menu bar, which would show an icon
// in place of the caption: they keep their captions.)
QIcon imageListIcon(int index);

// The interface tab's banner, `height` pixels high, for a width of `width`.
QPixmap interfaceBanner(int width, int height);

} // namespace appicons
