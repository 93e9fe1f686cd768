// Unsaved text outlives a crash: it is kept a few seconds after typing,
// offered when Ombrix starts after a program that was killed, and gone once
// it is saved or discarded.
#include "IdeFixture.h"

#include "ide/EditorWindow.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <csignal>

namespace {

// The texts kept by every program that shares this test's data folder.
QStringList KeptTexts() {
    QStringList Files;
    QDirIterator Found(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation), {"*.txt"},
                       QDir::Files, QDirIterator::Subdirectories);
    while (Found.hasNext())
        Files.append(Found.next());
    return Files;
}

QByteArray FileBytes(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Set in the child process that the crash test starts: the file it types into.
const char* const CrashingEditorFile = "OMBRIX_TEST_CRASHING_EDITOR";

} // namespace

TEST_F(IdeTest, UnsavedTextIsKeptUntilItIsSavedOrDiscarded) {
    Main->RecoveryDelay = 10;
    TEditorWindow* Editor = OpenSource("a.omb", "alt");
    QTest::qWait(50);
    EXPECT_TRUE(KeptTexts().isEmpty()) << "a text as it is on disk needs no recovery";
    Type(*Editor, "neu");
    ASSERT_TRUE(QTest::qWaitFor([] { return KeptTexts().size() == 1; }, 5000));
    EXPECT_EQ(FileBytes(KeptTexts()[0]), (Editor->FileName() + "\nneu").toUtf8());
    Main->FileSave->trigger();
    EXPECT_TRUE(KeptTexts().isEmpty());

    Type(*Editor, "noch einmal neu");
    ASSERT_TRUE(QTest::qWaitFor([] { return KeptTexts().size() == 1; }, 5000));
    Dialogs.Answers = {TAnswer::No};
    Editor->close();
    ProcessEvents();
    EXPECT_TRUE(KeptTexts().isEmpty());
    EXPECT_EQ(FileBytes(Folder.filePath("a.omb")), "neu");
}

// The child of the crash test: types into the file it is given and is killed
// once its text is kept. Skipped when run on its own.
TEST_F(IdeTest, CrashingEditorChild) {
    if (!qEnvironmentVariableIsSet(CrashingEditorFile))
        GTEST_SKIP() << "started by UnsavedTextOfAKilledProgramIsOfferedAtTheNextStart";
    Main->RecoveryDelay = 10;
    TEditorWindow* Editor = Main->OpenEditor(qEnvironmentVariable(CrashingEditorFile));
    Type(*Editor, "ungespeichert");
    ASSERT_TRUE(QTest::qWaitFor([] { return !KeptTexts().isEmpty(); }, 10000));
    std::raise(SIGKILL);
}

TEST_F(IdeTest, UnsavedTextOfAKilledProgramIsOfferedAtTheNextStart) {
    const QString Name = WriteSource("a.omb", "gespeichert");
    for (const TAnswer Answer : {TAnswer::Cancel, TAnswer::Yes}) {
        if (Answer == TAnswer::Cancel) {
            QProcess Child;
            QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
            Environment.insert(CrashingEditorFile, Name);
            Child.setProcessEnvironment(Environment);
            Child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_filter=IdeTest.CrashingEditorChild"});
            ASSERT_TRUE(Child.waitForFinished(60000));
            ASSERT_EQ(Child.exitStatus(), QProcess::CrashExit) << Child.readAllStandardOutput().toStdString();
        }
        Dialogs.Questions.clear();
        Dialogs.Answers = {Answer};
        Main->OfferRecovery();
        ASSERT_EQ(Dialogs.Questions.size(), 1u);
        EXPECT_TRUE(Dialogs.Questions[0].startsWith(
            "Ombrix wurde nicht ordentlich beendet. Ungespeicherter Text von " + Name +
            " ist erhalten geblieben."))
            << Dialogs.Questions[0].toStdString();
    }
    // Restored: the text as it was typed, unsaved, in the editor of its file, which is unchanged.
    ASSERT_EQ(Children().size(), 1);
    auto* Editor = qobject_cast<TEditorWindow*>(Children()[0]);
    ASSERT_NE(Editor, nullptr);
    EXPECT_EQ(Editor->FileName(), Name);
    EXPECT_EQ(Editor->Text(), "ungespeichert");
    EXPECT_TRUE(Editor->IsModified());
    EXPECT_EQ(FileBytes(Name), "gespeichert");
    Dialogs.Questions.clear();
    Main->OfferRecovery();
    EXPECT_TRUE(Dialogs.Questions.empty()) << "a restored text is offered once";
    Main->FileSave->trigger();
    EXPECT_EQ(FileBytes(Name), "ungespeichert");
    EXPECT_TRUE(KeptTexts().isEmpty());
}
