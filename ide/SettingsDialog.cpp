/*
 * Keeps in QSettings which checks watch a simulated program, one boolean per check, and shows them
 * in a dialog with one box each. CheckSettings gives every check its settings key and caption.
 * Each toggled box writes its value at once. ReadSettings must run before the dialog is shown so
 * the boxes match the stored values.
 */
#include "ide/SettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Ties a check to the key it is stored under and the caption naming what it warns of.
struct TCheckSetting {
    TCheck Check;
    const char* Key; // under Simulation/Prüfungen in the settings
    const char* Caption;
};

constexpr TCheckSetting CheckSettings[] = {
    {TCheck::SavedRegisters, "Register", "eine Prozedur EBX, ESI, EDI oder EBP verändert und nicht wiederherstellt"},
    {TCheck::StackAtReturn, "Ruecksprung",
     "ESP beim RET nicht auf die Rücksprungadresse zeigt (PUSH ohne POP, falsches ret n)"},
    {TCheck::ApiRegisters, "API-Register",
     "ECX, EDX oder die Flags nach einem API-Aufruf gelesen werden, bevor sie neu gesetzt sind"},
    {TCheck::UninitialisedLocal, "Lokale", "eine lokale Variable gelesen wird, bevor sie beschrieben wurde"},
    {TCheck::ApiStack, "API-Stack",
     "bei einem API-Aufruf ESP nicht durch 4 teilbar ist oder Parameter auf dem Stack fehlen"},
};

// Searches the table in order; a check missing from it gets the first entry's key and caption.
const TCheckSetting& SettingOf(TCheck Check) {
    for (const TCheckSetting& Setting : CheckSettings)
        if (Setting.Check == Check)
            return Setting;
    return CheckSettings[0];
}

QString KeyOf(TCheck Check) {
    // For example, TCheck::SavedRegisters gives "Simulation/Prüfungen/Register".
    return QStringLiteral("Simulation/Prüfungen/") + QLatin1String(SettingOf(Check).Key);
}

} // namespace

QString CheckCaption(TCheck Check) {
    return QString::fromUtf8(SettingOf(Check).Caption);
}

std::set<TCheck> ChecksSwitchedOn() {
    std::set<TCheck> On;
    const QSettings Settings;
    // A key never written counts as true, so every check is on until its box is unticked.
    for (TCheck Check : AllChecks)
        if (Settings.value(KeyOf(Check), true).toBool())
            On.insert(Check);
    return On;
}

void SwitchCheck(TCheck Check, bool On) {
    QSettings().setValue(KeyOf(Check), On);
}

TSettingsDialog::TSettingsDialog(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Einstellungen"));
    auto* Layout = new QVBoxLayout(this);
    auto* Checks = new QGroupBox(QStringLiteral("Die Simulation warnt, wenn …"), this);
    auto* CheckLayout = new QVBoxLayout(Checks);
    for (TCheck Check : AllChecks) {
        auto* Box = new QCheckBox(CheckCaption(Check), Checks);
        // The box writes its value the moment it changes, which is why the dialog needs only a
        // Close button.
        connect(Box, &QCheckBox::toggled, this, [Check](bool On) { SwitchCheck(Check, On); });
        CheckLayout->addWidget(Box);
        CheckBoxes[Check] = Box;
    }
    auto* Note = new QLabel(
        QStringLiteral("Die Warnungen zeigen Fehler, die unter Windows auffallen würden, obwohl die Simulation "
                       "weiterläuft. Eine Änderung gilt ab dem nächsten Start der Simulation."),
        Checks);
    Note->setWordWrap(true);
    CheckLayout->addWidget(Note);
    Layout->addWidget(Checks);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Layout->addWidget(Buttons);
}

void TSettingsDialog::ReadSettings() {
    const std::set<TCheck> On = ChecksSwitchedOn();
    for (auto& [Check, Box] : CheckBoxes) {
        // Without the blocker, setChecked would emit toggled and SwitchCheck would write every
        // key, storing the default values too.
        const QSignalBlocker Quiet(Box);
        Box->setChecked(On.contains(Check));
    }
}
