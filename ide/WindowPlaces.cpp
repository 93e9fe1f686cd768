/*
 * Stores each file's three window rectangles as one list in a map keyed by file name in the
 * application settings, and fits a rectangle into an area.
 */
#include "ide/WindowPlaces.h"

#include <QSettings>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>

namespace {

const QString PlacesKey = QStringLiteral("Fenster/Orte");

} // namespace

TWindowPlaces LoadWindowPlaces(const QString& FileName) {
    const QVariantList Rects = QSettings().value(PlacesKey).toMap().value(FileName).toList();
    // A missing or malformed entry gives null rectangles, that is, no place known.
    if (Rects.size() != 3)
        return {};
    return {Rects[0].toRect(), Rects[1].toRect(), Rects[2].toRect()};
}

void SaveWindowPlaces(const QString& FileName, const TWindowPlaces& Places, const QStringList& Keep) {
    QSettings Settings;
    const QVariantMap Known = Settings.value(PlacesKey).toMap();
    QVariantMap Kept;
    // Entries of files not in Keep are dropped; FileName's entry is then written anew.
    for (auto Entry = Known.begin(); Entry != Known.end(); ++Entry)
        if (Keep.contains(Entry.key()))
            Kept.insert(Entry.key(), Entry.value());
    Kept.insert(FileName, QVariantList{Places.Editor, Places.Results, Places.Simulation});
    Settings.setValue(PlacesKey, Kept);
}

QRect Inside(QRect Rect, const QRect& Area) {
    Rect.setSize(Rect.size().boundedTo(Area.size()));
    // With Area from 0 to 999 and width 300, left is clamped to at most 700; the size was bounded
    // first, so the range is never empty.
    Rect.moveLeft(std::clamp(Rect.left(), Area.left(), Area.right() + 1 - Rect.width()));
    Rect.moveTop(std::clamp(Rect.top(), Area.top(), Area.bottom() + 1 - Rect.height()));
    return Rect;
}
