// Drives the real windows offscreen. Modal boxes go through a scripted dialog
// layer that records every text and returns queued answers, and starting a
// program or the help viewer is recorded instead of done.
#pragma once

#include "ide/Dialogs.h"
#include "ide/MainFrame.h"

#include <QApplication>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<QApplication> Application;
};

class TScriptedDialogs final : public IDialogs {
public:
    std::vector<std::string> Messages;
    std::vector<QString> Questions;
    std::vector<std::string> Prompts;
    std::vector<QString> SavePresets;
    int ModalDialogs = 0;

    std::deque<TAnswer> Answers;
    std::deque<std::optional<QString>> SaveNames;
    std::deque<std::optional<std::string>> Inputs;
    QStringList OpenNames;
    // Runs once, inside the next message box, as the user's actions while it waits.
    std::function<void()> OnNextMessage;

    void ShowMessage(const std::string& Text) override;
    std::optional<std::string> InputQuery(const std::string& Caption, const std::string& Prompt,
                                          const std::string& Default) override;
    TAnswer Confirm(const QString& Text, bool OfferAllButtons) override;
    QStringList OpenFileNames() override;
    std::optional<QString> SaveFileName(const QString& Preset) override;
    void ShowModal(QDialog& Dialog) override;
    using IDialogs::ShowMessage;
};

class IdeTest : public ::testing::Test {
protected:
    TScriptedDialogs Dialogs;
    std::vector<QStringList> StartedPrograms;
    // How the last started program would report its output and its end.
    TProgramEvents ProgramEvents;
    bool PlatformSucceeds = true;
    // What the probe answers; by default this host runs the built programs.
    TProgramHost ProgramHost;
    // Whether the probe meets a new wine prefix, and the status bar while it waits for it.
    bool WinePrefixIsNew = false;
    QString StatusDuringProbe;
    std::unique_ptr<TMainFrame> Main;
    QTemporaryDir Folder;

    void SetUp() override;
    void TearDown() override;

    // A file in the test's own folder with Text as its content.
    QString WriteSource(const QString& Name, const QString& Text);
    TEditorWindow* OpenSource(const QString& Name, const QString& Text);
    void Activate(QMdiSubWindow* Window);
    // Replaces the editor's text as typing would, which marks it modified.
    static void Type(TEditorWindow& Editor, const QString& Text);
    // Lets deferred deletions and queued events happen.
    static void ProcessEvents();
    // Triggers a command and waits until the assembly it may have started has shown its result.
    void TriggerAndWait(QAction* Command);
    void WaitForAssembly();
    QList<QMdiSubWindow*> Children() const;
};
