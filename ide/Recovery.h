// Unsaved text kept on disk while Ombrix runs, so that a crash or a power cut
// loses at most the last few seconds of typing. Each running program keeps
// its texts in a folder of its own, held by a lock file; the folder of a
// program that ended without closing its editors keeps a stale lock, and its
// texts are offered when Ombrix starts again.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>
#include <vector>

class TRecoveryStore {
public:
    // A text some earlier program left behind.
    struct TLeftText {
        QString FileName; // the editor's caption: a full file name or "<unbenannt>"
        QString Text;
        QString Path; // where it is kept
    };

    // Root holds the folders of all running and crashed programs.
    explicit TRecoveryStore(const QString& Root);
    // A program that ends in order leaves nothing behind.
    ~TRecoveryStore();

    // Keeps Text as the unsaved state of editor Key, which shows FileName;
    // false when it cannot be written.
    bool Keep(int Key, const QString& FileName, const QString& Text);
    // The text of editor Key is saved or discarded.
    void Forget(int Key);

    // The texts of programs that are no longer running.
    std::vector<TLeftText> LeftBehind() const;
    // Removes a left text once it is restored or declined.
    static void Remove(const TLeftText& Left);

private:
    QString Root;
    QString Own; // this program's folder
    std::unique_ptr<QLockFile> Lock;

    QString PathOf(int Key) const;
};
