/*
 * Implements the IDialogs boxes with real Qt dialogs: messages, errors, text input, confirmations
 * and the open and save file choosers. Each box is parented to whatever window is active when it
 * opens. Text from the core passes through DisplayText, which decodes UTF-8 and turns "\r\n" into
 * "\n". Both file dialogs share one setup: they list all files but start on the .omb filter, and a
 * save name without a suffix gets "omb" appended.
 */
#include "ide/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QString SourceFilter = QStringLiteral("Alle Dateien (*);;Ombrix-Dateien (*.omb)");
const QString OmbrixFilter = QStringLiteral("Ombrix-Dateien (*.omb)");

// Returns null when no window of the application is active, and the box then opens without a
// parent.
QWidget* DialogParent() {
    return QApplication::activeWindow();
}

void PrepareSourceDialog(QFileDialog& Dialog) {
    Dialog.setNameFilter(SourceFilter);
    // The filter list also offers all files, but the dialog opens on the .omb filter.
    Dialog.selectNameFilter(OmbrixFilter);
    Dialog.setDefaultSuffix(QStringLiteral("omb"));
}

} // namespace

QString DisplayText(std::string_view Text) {
    // Decodes exactly Text.size() bytes, so the view needs no closing zero byte.
    return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).replace("\r\n", "\n");
}

void TQtDialogs::ShowMessage(const std::string& Text) {
    QMessageBox::information(DialogParent(), QApplication::applicationName(), DisplayText(Text));
}

void TQtDialogs::ShowError(const std::string& Text) {
    QMessageBox::critical(DialogParent(), QApplication::applicationName(), DisplayText(Text));
}

std::optional<std::string> TQtDialogs::InputQuery(const std::string& Caption, const std::string& Prompt,
                                                  const std::string& Default) {
    bool Confirmed = false;
    const QString Text =
        QInputDialog::getText(DialogParent(), DisplayText(Caption), DisplayText(Prompt), QLineEdit::Normal,
                              QString::fromStdString(Default), &Confirmed);
    // Cancelling or closing the box gives nothing, even if text was typed.
    if (!Confirmed)
        return std::nullopt;
    return Text.toStdString();
}

TAnswer TQtDialogs::Confirm(const QString& Text, bool OfferAllButtons) {
    QMessageBox Box(QMessageBox::Question, QApplication::applicationName(), Text, QMessageBox::NoButton,
                    DialogParent());
    // German captions of their own, so the box reads the same with or without Qt's translations.
    Box.addButton(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    Box.addButton(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    Box.addButton(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    if (OfferAllButtons) {
        Box.addButton(QMessageBox::NoToAll)->setText(QStringLiteral("Alle n&ein"));
        Box.addButton(QMessageBox::YesToAll)->setText(QStringLiteral("&Alle ja"));
    }
    Box.setDefaultButton(QMessageBox::Yes);
    Box.exec();
    // Any other result, including a box closed without a mapped button, counts as Cancel.
    switch (Box.standardButton(Box.clickedButton())) {
    case QMessageBox::Yes:
        return TAnswer::Yes;
    case QMessageBox::No:
        return TAnswer::No;
    case QMessageBox::NoToAll:
        return TAnswer::NoToAll;
    case QMessageBox::YesToAll:
        return TAnswer::YesToAll;
    default:
        return TAnswer::Cancel;
    }
}

QStringList TQtDialogs::OpenFileNames() {
    QFileDialog Dialog(DialogParent());
    PrepareSourceDialog(Dialog);
    Dialog.setFileMode(QFileDialog::ExistingFiles);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A cancelled dialog yields an empty list.
    if (Dialog.exec() != QDialog::Accepted)
        return {};
    return Dialog.selectedFiles();
}

std::optional<QString> TQtDialogs::SaveFileName(const QString& Preset) {
    QFileDialog Dialog(DialogParent());
    PrepareSourceDialog(Dialog);
    Dialog.setFileMode(QFileDialog::AnyFile);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    // An empty preset leaves the dialog at its own starting folder and name.
    if (!Preset.isEmpty())
        Dialog.selectFile(Preset);
    // An accepted dialog that returns no file is treated as cancelled.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return Dialog.selectedFiles().first();
}

void TQtDialogs::ShowModal(QDialog& Dialog) {
    Dialog.exec();
}
