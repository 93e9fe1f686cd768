// Where a source file's windows stood, kept per file in the settings so that
// reopening the file brings them back: the editor in the frame's window area,
// its results and simulation windows relative to the editor, so that they
// follow it wherever it is put.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

struct TWindowPlaces {
    // A null rectangle is a place not known.
    QRect Editor;
    QRect Results;
    QRect Simulation;
};

TWindowPlaces LoadWindowPlaces(const QString& FileName);
// Keeps the places of FileName and of the files in Keep; the others are forgotten.
void SaveWindowPlaces(const QString& FileName, const TWindowPlaces& Places, const QStringList& Keep);
// Rect moved, and made smaller where it is larger than Area, so that it lies inside Area: a place
// remembered on a larger screen stays reachable.
QRect Inside(QRect Rect, const QRect& Area);
