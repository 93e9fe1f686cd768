#include "ide/MDIChild.h"

#include "ide/Command.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>

TMDIChild::TMDIChild(IDialogs& Dialogs) : Dialogs(Dialogs) {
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

bool TMDIChild::Guarded(const std::function<void()>& Command) {
    return RunCommand(Dialogs, Command);
}

// The frame lets go of the window before the area activates the next one.
void TMDIChild::closeEvent(QCloseEvent* Event) {
    emit Closed();
    QMdiSubWindow::closeEvent(Event);
}

void BringToFront(QMdiSubWindow* Window) {
    if (!Window)
        return;
    if (Window->isMinimized())
        Window->showNormal();
    if (QMdiArea* Area = Window->mdiArea())
        Area->setActiveSubWindow(Window);
    Window->raise();
}
