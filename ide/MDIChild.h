// The common base of the frame's child windows: each knows the frame and
// reacts when it becomes the active child.
#pragma once

#include <QMdiSubWindow>

class TMainFrame;

class TMDIChild : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit TMDIChild(TMainFrame& Frame);
    // Called by the frame when this window becomes the active child.
    virtual void FormActivate() = 0;

protected:
    TMainFrame& Frame;
};
