// What the desktop program says where the user's files or the data files are
// at stake: one message per command, and nothing of the user's overwritten.
#include "IdeFixture.h"

#include "ide/EditorWindow.h"

#include <QDir>
#include <QFile>

namespace {

// A complete program that imports ExitProcess and calls it with 3; it serves as a valid source
// whenever only the file names matter.
const QString ExitSource = ".IMPORT\nkernel32.dll:ExitProcess\n.CODE\npush 3\ncall ExitProcess\n";

// A file that cannot be opened gives empty bytes, so a missing file compares as empty instead of
// failing.
QByteArray FileBytes(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The test's folder as the current directory, where the data files are looked up first.
class DataFileTest : public IdeTest {
protected:
    // The base setup runs first because Folder must exist before it can become the current
    // directory.
    void SetUp() override {
        IdeTest::SetUp();
        Previous = QDir::currentPath();
        QDir::setCurrent(Folder.path());
    }
    // The previous directory is restored before the base teardown, so the test folder is no longer
    // current while it is cleaned up.
    void TearDown() override {
        QDir::setCurrent(Previous);
        IdeTest::TearDown();
    }

    QString Previous;
};

} // namespace

TEST_F(DataFileTest, ABrokenInstructionTableIsOneShortMessagePerCompile) {
    WriteSource("mnemos.tr", "; Tabelle\nPUSH\n[\nimm8:011\n]\n");
    TEditorWindow* Editor = OpenSource("prog.omb", ExitSource);
    const std::string Expected =
        "Die Befehlstabelle 'mnemos.tr' ist fehlerhaft: Zeile 4: PUSH imm8: die Schablone "
        "'011' hat 3 Bits (erlaubt ist ein Vielfaches von 8 unter 256).";
    for (QAction* Command : {Main->Compile, Main->Run, Main->Step}) {
        // Each command needs the editor active again before it is triggered.
        Activate(Editor);
        Dialogs.Messages.clear();
        TriggerAndWait(Command);
        EXPECT_EQ(Dialogs.Messages, std::vector<std::string>{Expected})
            << Command->objectName().toStdString();
    }
    EXPECT_TRUE(StartedPrograms.empty());
}

// A source named like the log file or the program that Compile or Run would write is refused with
// one message, its bytes stay the same, and no other file appears in the folder.
TEST_F(IdeTest, ASourceNamedLikeItsOutputsIsRefusedAndKept) {
    for (const auto& [Name, Command, Message] :
         {std::tuple{QString("prog.log"), Main->Compile,
                     QString("Die Log-Datei hätte denselben Namen wie der Quelltext: ")},
          std::tuple{QString("prog.exe"), Main->Run,
                     QString("Das Programm hätte denselben Namen wie der Quelltext: ")}}) {
        TEditorWindow* Editor = OpenSource(Name, ExitSource);
        const QByteArray Before = FileBytes(Folder.filePath(Name));
        Dialogs.Messages.clear();
        Command->trigger();
        EXPECT_EQ(Dialogs.Messages,
                  std::vector<std::string>{(Message + Folder.filePath(Name)).toStdString()});
        EXPECT_EQ(FileBytes(Folder.filePath(Name)), Before);
        EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files), QStringList{Name});
        EXPECT_TRUE(StartedPrograms.empty());
        Editor->close();
        ProcessEvents();
        // Removing the source lets the next case's folder listing show only its own file.
        QFile::remove(Folder.filePath(Name));
    }
}

// A folder passed as a name, even one ending in ".omb", yields one message and no editor.
TEST_F(IdeTest, AFolderGivenAsASourceIsAMessage) {
    QDir(Folder.path()).mkdir("ordner.omb");
    const QString Path = Folder.filePath("ordner.omb");
    Main->OpenFiles({Path});
    EXPECT_EQ(Dialogs.Messages,
              std::vector<std::string>{("'" + Path + "' ist ein Ordner, kein Quelltext.").toStdString()});
    EXPECT_TRUE(Children().isEmpty());
}
