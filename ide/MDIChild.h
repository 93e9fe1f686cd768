// The common base of the frame's child windows. A child knows nothing of the
// frame: it reports through signals, which the frame connects, and shows its
// boxes through the dialogs it is given.
#pragma once

#include <QMdiSubWindow>
#include <functional>

class IDialogs;

class TMDIChild : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit TMDIChild(IDialogs& Dialogs);

signals:
    // A text for the frame's status bar.
    void StatusMessage(const QString& Text);
    // What the frame's commands may do has changed (a run started or stopped, undo became possible).
    void CommandsChanged();
    // The window has agreed to close; it is deleted later.
    void Closed();

protected:
    IDialogs& Dialogs;

    // Runs one of the window's own commands inside the shared exception handler; false when it failed.
    bool Guarded(const std::function<void()>& Command);
    void closeEvent(QCloseEvent* Event) override;
};

// Shows Window, restored when it was minimised, as the active window of its area.
void BringToFront(QMdiSubWindow* Window);
