// Dialog units of the checker's 9-point dialog font, so its windows keep their designed proportions.
#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>

class QTreeWidget;
class QWidget;

namespace ranvet {

// The dialogs' font: "ＭＳ Ｐゴシック" 9 point, or the closest font the system substitutes.
QFont DialogFont();

// Converts a rectangle in dialog units into pixels for `font`: a horizontal unit is a quarter of the
// font's average character width, a vertical unit an eighth of its height.
QRect DialogRect(const QFont& font, int x, int y, int width, int height);

// A report-style list view with a border, single selection and the given column titles.
QTreeWidget* MakeReportList(QWidget* parent, const QStringList& columns);

// The width of a list's client area: inside its frame, without a vertical scroll bar that its rows need.
int ListClientWidth(const QTreeWidget* list);

}  // namespace ranvet
