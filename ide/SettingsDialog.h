// The IDE's settings that are no command of their own: which checks watch a
// simulated program. Each switch is kept in the settings as soon as it is
// changed; a simulation started afterwards follows it.
#pragma once

#include "debugger/RunChecks.h"

#include <QDialog>
#include <QString>
#include <map>
#include <set>

class QCheckBox;

// The German caption that names a check in the settings: what it warns of.
QString CheckCaption(TCheck Check);
// The checks switched on in the settings; all of them until one is switched off.
std::set<TCheck> ChecksSwitchedOn();
void SwitchCheck(TCheck Check, bool On);

class TSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsDialog(QWidget* Parent);
    // One box per check, ticked while it is on.
    std::map<TCheck, QCheckBox*> CheckBoxes;
    // Ticks the boxes as the settings are now; before the dialog is shown.
    void ReadSettings();
};
