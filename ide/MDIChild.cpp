#include "ide/MDIChild.h"

#include <QMenu>

TMDIChild::TMDIChild(TMainFrame& Frame) : Frame(Frame) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Ctrl+F4 belongs to the frame's Close action; the system menu's own copy would make the key ambiguous.
    const QKeySequence CloseKey(Qt::CTRL | Qt::Key_F4);
    if (QMenu* Menu = systemMenu())
        for (QAction* Action : Menu->actions()) {
            QList<QKeySequence> Keys = Action->shortcuts();
            if (Keys.removeAll(CloseKey) > 0)
                Action->setShortcuts(Keys);
        }
}
