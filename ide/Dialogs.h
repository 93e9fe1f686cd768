// Every modal box of the IDE goes through this interface, so that the window
// tests can script the user's answers instead of running a blocking modal loop.
#pragma once

#include "simulator/UserDialogs.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

class QDialog;

// The buttons of a confirmation box.
enum class TAnswer { Yes, No, Cancel, NoToAll, YesToAll };

class IDialogs : public IUserDialogs {
public:
    // Asks Text with Yes, No and Cancel; with OfferAllButtons also "No to all" and "Yes to all".
    virtual TAnswer Confirm(const QString& Text, bool OfferAllButtons) = 0;
    // The files chosen in the open dialog, none when it was cancelled.
    virtual QStringList OpenFileNames() = 0;
    // The file chosen in the save dialog (preset to Preset), nothing when cancelled.
    virtual std::optional<QString> SaveFileName(const QString& Preset) = 0;
    // Runs a dialog modally.
    virtual void ShowModal(QDialog& Dialog) = 0;

    void ShowMessage(const QString& Text) { ShowMessage(Text.toStdString()); }
    using IUserDialogs::ShowMessage;
    // A message about something that went wrong; a plain message where nothing else is shown.
    virtual void ShowError(const std::string& Text) { ShowMessage(Text); }
};

// The real boxes, parented to the window that is active when they open.
class TQtDialogs final : public IDialogs {
public:
    void ShowMessage(const std::string& Text) override;
    void ShowError(const std::string& Text) override;
    std::optional<std::string> InputQuery(const std::string& Caption, const std::string& Prompt,
                                          const std::string& Default) override;
    TAnswer Confirm(const QString& Text, bool OfferAllButtons) override;
    QStringList OpenFileNames() override;
    std::optional<QString> SaveFileName(const QString& Preset) override;
    void ShowModal(QDialog& Dialog) override;
};

// The core writes line breaks as "\r\n"; a Qt label wants "\n".
QString DisplayText(std::string_view Text);
