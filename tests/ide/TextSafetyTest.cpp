// Learners' text is never lost: the line ends a file has stay, a file that is
// no text is not opened, and a change made on disk by another program is
// noticed and asked about once before anything overwrites it.
#include "IdeFixture.h"

#include "ide/EditorWindow.h"

#include <QFile>
#include <QTest>

namespace {

// Returns an empty array when the file cannot be opened, so a missing or unreadable file compares
// unequal to any non-empty expected content rather than aborting the test.
QByteArray FileBytes(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// OnDisk is the file's content when opened, Typed is what is typed into the editor, and Saved is
// the exact byte content expected after saving; no case's Saved keeps the old text, so Typed ends
// up as the whole text.
struct TLineEndCase {
    const char* Name;
    const char* OnDisk;
    const char* Typed;
    const char* Saved;
};

// The first line end in the file decides the style, so "alt\nzwei\r\n" stays LF; a file with no
// line end at all ("alt") gets CRLF; no final line end is added when the typed text lacks one.
const TLineEndCase LineEndCases[] = {
    {"LfStaysLf", "alt\nzwei\n", "mov eax, 1\nnop\n", "mov eax, 1\nnop\n"},
    {"CrLfStaysCrLf", "alt\r\nzwei\r\n", "mov eax, 1\nnop\n", "mov eax, 1\r\nnop\r\n"},
    {"TheFirstLineEndDecides", "alt\nzwei\r\n", "mov eax, 1\nnop", "mov eax, 1\nnop"},
    {"OneLineGetsCrLf", "alt", "mov eax, 1\nnop", "mov eax, 1\r\nnop"},
};

class LineEndTest : public IdeTest, public ::testing::WithParamInterface<TLineEndCase> {};

TEST_P(LineEndTest, SavingKeepsTheLineEndsOfTheFile) {
    TEditorWindow* Editor = OpenSource("a.omb", GetParam().OnDisk);
    Type(*Editor, GetParam().Typed);
    // Saving goes through the menu action, the same path a user's save takes.
    Main->FileSave->trigger();
    EXPECT_EQ(FileBytes(Editor->FileName()), GetParam().Saved);
}

// The case's Name becomes the test's name, so a failure names its line-end case.
INSTANTIATE_TEST_SUITE_P(Cases, LineEndTest, ::testing::ValuesIn(LineEndCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(IdeTest, AFileThatIsNoTextIsRefusedAndOpensNothing) {
    const QString Name = Folder.filePath("programm.exe");
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The length is passed because the bytes include zeros; the one-argument QByteArray
    // constructor would stop at the first of them.
    File.write(QByteArray("MZ\x90\0\x03\0\0\0\x04\0\0\0", 12));
    File.close();
    Main->OpenFiles({Name});
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0],
              ("Die Datei " + Name + " ist keine Textdatei und wird nicht geöffnet.").toStdString());
    EXPECT_TRUE(Children().isEmpty());
    EXPECT_FALSE(Main->RecentFiles().contains(Name));
}

// Only the start of the question is compared, with %1 filled in with the file's name, so the rest
// of its wording may differ.
const QString ChangedQuestionStart = QStringLiteral("Die Datei %1 wurde außerhalb von Ombrix geändert.");

// Answer replies to the change question, TypedFirst adds unsaved typing before the outside write,
// and TextAfter and ModifiedAfter are the editor's state afterwards; after No or Cancel the
// editor's text differs from the file, so it counts as modified even when nothing was typed.
struct TOutsideChangeCase {
    const char* Name;
    TAnswer Answer;
    bool TypedFirst;
    const char* TextAfter;
    bool ModifiedAfter;
};

// Another program writes the file while it is open.
const TOutsideChangeCase OutsideChangeCases[] = {
    {"ReloadTakesTheNewText", TAnswer::Yes, false, "von draußen", false},
    {"KeepKeepsTheEditorsText", TAnswer::No, false, "alt", true},
    {"CancelKeepsTheEditorsText", TAnswer::Cancel, false, "alt", true},
    {"ReloadDropsTypedText", TAnswer::Yes, true, "von draußen", false},
    {"KeepKeepsTypedText", TAnswer::No, true, "getippt", true},
};

class OutsideChangeTest : public IdeTest, public ::testing::WithParamInterface<TOutsideChangeCase> {};

TEST_P(OutsideChangeTest, IsAskedAboutOnce) {
    const TOutsideChangeCase& Case = GetParam();
    TEditorWindow* Editor = OpenSource("a.omb", "alt");
    if (Case.TypedFirst)
        Type(*Editor, "getippt");
    // The answer is queued before the write because the question can come as soon as the watcher
    // reports the change.
    Dialogs.Answers = {Case.Answer};
    WriteSource("a.omb", "von draußen");
    // The watcher reports asynchronously, so events are processed for up to ten seconds until a
    // question appears.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Dialogs.Questions.empty(); }, 10000))
        << "the change went unnoticed";
    EXPECT_TRUE(Dialogs.Questions[0].startsWith(ChangedQuestionStart.arg(Editor->FileName())))
        << Dialogs.Questions[0].toStdString();
    EXPECT_EQ(Editor->Text(), Case.TextAfter);
    EXPECT_EQ(Editor->IsModified(), Case.ModifiedAfter);
    // The same change is not asked about again, and the file is still what the other program wrote.
    QTest::qWait(300);
    EXPECT_EQ(Dialogs.Questions.size(), 1u);
    // No answer writes the file: after No or Cancel it still holds the other program's text.
    EXPECT_EQ(FileBytes(Editor->FileName()), "von draußen");
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideChangeTest, ::testing::ValuesIn(OutsideChangeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A change the watcher has not reported yet is asked about when the user saves.
TEST_F(IdeTest, SavingOverAnUnnoticedOutsideChangeAsksFirst) {
    for (const TAnswer Answer : {TAnswer::No, TAnswer::Yes}) {
        TEditorWindow* Editor = OpenSource("a.omb", "alt");
        Type(*Editor, "getippt");
        // The save follows the outside write with no event processing between, so the watcher has
        // not reported it and the save itself has to spot the change.
        WriteSource("a.omb", "von draußen");
        // Clearing drops any question left from the previous pass, so the check below counts only
        // this save's question.
        Dialogs.Questions.clear();
        Dialogs.Answers = {Answer};
        Main->FileSave->trigger();
        ASSERT_EQ(Dialogs.Questions.size(), 1u);
        // No writes the editor's typed text over the outside change; Yes takes the file's text and
        // leaves the file as it is; either way the editor ends unmodified.
        EXPECT_EQ(FileBytes(Editor->FileName()), Answer == TAnswer::No ? "getippt" : "von draußen");
        EXPECT_FALSE(Editor->IsModified());
        QTest::qWait(300);
        EXPECT_EQ(Dialogs.Questions.size(), 1u) << "the editor's own save is no outside change";
        Editor->close();
        // Lets the close finish before the next pass opens "a.omb" again.
        ProcessEvents();
    }
}

TEST_F(IdeTest, AFileDeletedOutsideIsReportedAndItsTextKept) {
    TEditorWindow* Editor = OpenSource("a.omb", "alt");
    QFile::remove(Editor->FileName());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Dialogs.Messages.empty(); }, 10000))
        << "the deletion went unnoticed";
    EXPECT_EQ(Dialogs.Messages[0], ("Die Datei " + Editor->FileName() +
                                    " wurde außerhalb von Ombrix gelöscht oder umbenannt. Der Text bleibt im "
                                    "Editor; Speichern legt die Datei wieder an.")
                                       .toStdString());
    EXPECT_EQ(Editor->Text(), "alt");
    // The editor text no longer matches any file, so it stays marked modified, and the save below
    // recreates the file from it.
    EXPECT_TRUE(Editor->IsModified());
    Main->FileSave->trigger();
    EXPECT_EQ(FileBytes(Editor->FileName()), "alt");
}

} // namespace
