#include "ide/Recovery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

const QString LockName = QStringLiteral("sitzung.lock");
const QString TextPattern = QStringLiteral("*.txt");

// The file name in the first line, the text after it.
TRecoveryStore::TLeftText ReadLeftText(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    const QString Content = QString::fromUtf8(File.readAll());
    const qsizetype LineEnd = Content.indexOf(QLatin1Char('\n'));
    if (LineEnd < 0)
        return {};
    return {Content.left(LineEnd), Content.mid(LineEnd + 1), Path};
}

} // namespace

TRecoveryStore::TRecoveryStore(const QString& Root) : Root(Root) {
    // The start time tells this program from an earlier one that had the same process number.
    Own = QDir(Root).filePath(QStringLiteral("sitzung-%1-%2")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(QDateTime::currentMSecsSinceEpoch()));
    if (!QDir().mkpath(Own))
        return;
    Lock = std::make_unique<QLockFile>(QDir(Own).filePath(LockName));
    Lock->tryLock(0);
}

TRecoveryStore::~TRecoveryStore() {
    Lock.reset();
    QDir(Own).removeRecursively();
}

QString TRecoveryStore::PathOf(int Key) const {
    return QDir(Own).filePath(QStringLiteral("%1.txt").arg(Key));
}

// Replaces the file whole, so that a crash while writing keeps the previous state.
bool TRecoveryStore::Keep(int Key, const QString& FileName, const QString& Text) {
    QSaveFile File(PathOf(Key));
    const QByteArray Bytes = (FileName + QLatin1Char('\n') + Text).toUtf8();
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size() && File.commit();
}

void TRecoveryStore::Forget(int Key) {
    QFile::remove(PathOf(Key));
}

std::vector<TRecoveryStore::TLeftText> TRecoveryStore::LeftBehind() const {
    std::vector<TLeftText> Texts;
    const QDir Folders(Root);
    for (const QFileInfo& Folder :
         Folders.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed)) {
        if (Folder.absoluteFilePath() == QFileInfo(Own).absoluteFilePath())
            continue;
        // A lock that can be taken belongs to a program that is gone.
        QLockFile Alive(QDir(Folder.absoluteFilePath()).filePath(LockName));
        if (!Alive.tryLock(0))
            continue;
        const QDir Session(Folder.absoluteFilePath());
        for (const QFileInfo& File : Session.entryInfoList({TextPattern}, QDir::Files, QDir::Name))
            if (TLeftText Left = ReadLeftText(File.absoluteFilePath()); !Left.Path.isEmpty())
                Texts.push_back(std::move(Left));
    }
    return Texts;
}

void TRecoveryStore::Remove(const TLeftText& Left) {
    QFile::remove(Left.Path);
    QDir Folder = QFileInfo(Left.Path).absoluteDir();
    if (Folder.entryList({TextPattern}, QDir::Files).isEmpty())
        Folder.removeRecursively();
}
