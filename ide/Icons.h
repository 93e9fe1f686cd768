// The pictures of the program: its icon, the icons of the actions and the
// About box's banner, drawn at run time so that no image files are needed.
#pragma once

#include <QIcon>
#include <QPixmap>

QIcon ProgramIcon();
// The icon of the action with this object name; an empty icon when it has none.
QIcon ActionIcon(const char* ActionName);
QPixmap BannerPicture(int Width, int Height);
