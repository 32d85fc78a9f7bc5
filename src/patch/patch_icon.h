#pragma once
// The patch program's icon (the dialogs' large icon and the window's icons).

#include <QIcon>
#include <QPixmap>

namespace tv::patch {

QPixmap PatchIconPixmap(int size);  // one size of the icon, painted
QIcon PatchIcon();                  // 16, 32 and 48 pixels

}  // namespace tv::patch
