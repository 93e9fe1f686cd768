/*
 * Builds one QApplication for the whole test run, plus a fresh main frame for each test whose
 * dialogs and platform calls are scripted. TScriptedDialogs records every message, prompt,
 * question and save preset, and answers from queues front first. An unexpected box fails the test
 * and answers Cancel or nothing. IdeTest::SetUp clears the settings, wires two callbacks that
 * record program starts and answer the host probe, and shows the main frame. The other helpers
 * write sources into the test's temporary folder, open and activate editors, and pump events or
 * wait for assemblies to end.
 */
#include "IdeFixture.h"

#include "ide/EditorWindow.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <utility>

namespace {

// The offscreen platform warns about every fixed-size window; the warning says nothing about Ombrix.
QtMessageHandler DefaultMessageHandler = nullptr;

// Passes on every message except the propagateSizeHints warnings. This relies on SetUp having
// stored the previous handler first.
void QuietOffscreenWarnings(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
    if (!Message.contains(QStringLiteral("propagateSizeHints")))
        DefaultMessageHandler(Type, Context, Message);
}

} // namespace

void TQtEnvironment::SetUp() {
    // The filter is installed before the application is created, so warnings raised while it
    // starts are filtered too. The platform falls back to offscreen only when QT_QPA_PLATFORM is
    // empty, so a value set from outside still wins.
    DefaultMessageHandler = qInstallMessageHandler(QuietOffscreenWarnings);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QApplication keeps referring to argc and argv, which must stay
    // valid for its whole life.
    static int ArgumentCount = 1;
    static char Name[] = "ide_tests";
    static char* Arguments[] = {Name, nullptr};
    Application = std::make_unique<QApplication>(ArgumentCount, Arguments);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    // The windows remember places, files and choices; the tests keep theirs in a folder of their own.
    static QTemporaryDir SettingsFolder;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsFolder.path());
    // Unsaved texts, too; a test's child process shares its parent's folder.
    static QTemporaryDir DataFolder;
    if (!qEnvironmentVariableIsSet("OMBRIX_TEST_DATA_HOME"))
        qputenv("OMBRIX_TEST_DATA_HOME", DataFolder.path().toUtf8());
    // XDG_DATA_HOME follows the chosen folder every time, whether the folder was inherited from a
    // parent process or created here.
    qputenv("XDG_DATA_HOME", qgetenv("OMBRIX_TEST_DATA_HOME"));
}

void TQtEnvironment::TearDown() {
    // Destroys the application after all tests have run, by which time each test's main frame is
    // already gone.
    Application.reset();
}

// Registers the environment during static initialisation; Google Test takes ownership of the
// object.
static ::testing::Environment* const QtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

void TScriptedDialogs::ShowMessage(const std::string& Text) {
    Messages.push_back(Text);
    // std::exchange clears OnNextMessage before the action runs. The action therefore runs at most
    // once, even if it causes another message itself.
    if (const std::function<void()> Action = std::exchange(OnNextMessage, nullptr))
        Action();
}

// Caption and default are ignored. Each call uses up one queued input, and a queued std::nullopt
// is handed back as it is without failing the test.
std::optional<std::string> TScriptedDialogs::InputQuery(const std::string&, const std::string& Prompt,
                                                        const std::string&) {
    Prompts.push_back(Prompt);
    if (Inputs.empty()) {
        ADD_FAILURE() << "unexpected input box: " << Prompt;
        return std::nullopt;
    }
    const std::optional<std::string> Answer = Inputs.front();
    Inputs.pop_front();
    return Answer;
}

// Whether all buttons are offered is ignored; every call uses up one queued answer.
TAnswer TScriptedDialogs::Confirm(const QString& Text, bool) {
    Questions.push_back(Text);
    if (Answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << Text.toStdString();
        return TAnswer::Cancel;
    }
    const TAnswer Answer = Answers.front();
    Answers.pop_front();
    return Answer;
}

// The list is not consumed, so every open dialog returns the same names.
QStringList TScriptedDialogs::OpenFileNames() {
    return OpenNames;
}

// The preset is recorded even when no name is queued.
std::optional<QString> TScriptedDialogs::SaveFileName(const QString& Preset) {
    SavePresets.push_back(Preset);
    if (SaveNames.empty()) {
        ADD_FAILURE() << "unexpected save dialog";
        return std::nullopt;
    }
    const std::optional<QString> Name = SaveNames.front();
    SaveNames.pop_front();
    return Name;
}

// Only counts. Because the dialog is never executed, a test changes the dialog's widgets directly
// after triggering the command.
void TScriptedDialogs::ShowModal(QDialog&) {
    ++ModalDialogs;
}

void IdeTest::SetUp() {
    ASSERT_TRUE(Folder.isValid());
    // The settings folder is shared by every test in the process, so clearing it keeps choices
    // from one test out of the next.
    QSettings().clear();
    TPlatform Platform{
        [this](const QString& Program, const QStringList& Arguments, const TProgramEvents& Events) {
            // The program and its arguments are kept as one list, and the events are stored so a
            // test can later play the program's output and end.
            StartedPrograms.push_back(QStringList{Program} + Arguments);
            ProgramEvents = Events;
            return PlatformSucceeds;
        },
        [this](const TNotice& Notice) {
            // The notice is sent before the status text is read, so StatusDuringProbe holds
            // whatever the status bar shows after it.
            if (WinePrefixIsNew)
                Notice(WineSetupNotice);
            // Main is read when the probe runs, not when this lambda is made, so it is already set
            // by then.
            StatusDuringProbe = Main->StatusText();
            return ProgramHost;
        }};
    Main = std::make_unique<TMainFrame>(Dialogs, Platform);
    Main->resize(1000, 700);
    Main->show();
    Main->activateWindow();
    // Showing, activating and processing events lets each test start from a laid-out, active main
    // window.
    ProcessEvents();
}

void IdeTest::TearDown() {
    Main.reset();
    // Destroying the frame first and then pumping events lets deferred deletions finish before the
    // next test builds its own frame.
    ProcessEvents();
}

QString IdeTest::WriteSource(const QString& Name, const QString& Text) {
    const QString Path = Folder.filePath(Name);
    QFile File(Path);
    // A failed open is reported, but the path is still returned.
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text.toUtf8());
    return Path;
}

TEditorWindow* IdeTest::OpenSource(const QString& Name, const QString& Text) {
    TEditorWindow* Editor = Main->OpenEditor(WriteSource(Name, Text));
    Activate(Editor);
    return Editor;
}

void IdeTest::Activate(QMdiSubWindow* Window) {
    Main->MdiArea->setActiveSubWindow(Window);
    ProcessEvents();
}

void IdeTest::Type(TEditorWindow& Editor, const QString& Text) {
    // Selecting all and then inserting replaces the whole text in one edit.
    Editor.Memo->selectAll();
    Editor.Memo->insertPlainText(Text);
}

void IdeTest::ProcessEvents() {
    // Deferred deletions are sent explicitly before the general pass, so windows closed with
    // deleteLater are gone when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void IdeTest::TriggerAndWait(QAction* Command) {
    Command->trigger();
    WaitForAssembly();
}

void IdeTest::WaitForAssembly() {
    // Polls IsBusy for up to 60 seconds. On timeout the test is marked failed but goes on.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Main->IsBusy(); }, 60000)) << "the assembly did not end";
    ProcessEvents();
}

QList<QMdiSubWindow*> IdeTest::Children() const {
    return Main->MdiArea->subWindowList();
}
