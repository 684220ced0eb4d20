// Dialog-unit conversion as Windows computes it from the dialog font.
#include "DialogUnits.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>

namespace ranvet {

// Gives the checker's windows their font, their pixel geometry and their list views. A window
// passes the font from DialogFont to DialogRect, so that its layout scales with the font really in
// use. ListClientWidth then measures a list from MakeReportList, and needs its size and rows set
// beforehand.
QFont DialogFont() {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic")});
    font.setPointSize(9);
    return font;
}

QRect DialogRect(const QFont& font, int x, int y, int width, int height) {
    const QFontMetrics metrics(font);
    // The average width of the Latin letters, rounded, as Windows measures a dialog font.
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // 52 letters divided by 26 give twice the average, and adding 1 before halving rounds it: 300
    // pixels give 11, then 6.
    const int baseX = (letters / 26 + 1) / 2;
    const int baseY = metrics.height();
    // Multiplying before dividing keeps the fraction until the end: with baseX 6, 50 units become
    // 300 / 4 = 75 pixels.
    return QRect(x * baseX / 4, y * baseY / 8, width * baseX / 4, height * baseY / 8);
}

QTreeWidget* MakeReportList(QWidget* parent, const QStringList& columns) {
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setItemsExpandable(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setFrameShape(QFrame::StyledPanel);
    list->setHeaderLabels(columns);
    // Keeps the last column at the width its caller sets.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    return list;
}

int ListClientWidth(const QTreeWidget* list) {
    int width = list->width() - 2 * list->frameWidth();
    const int rows = list->topLevelItemCount();
    if (rows > 0) {
        const int visible = list->height() - 2 * list->frameWidth() - list->header()->sizeHint().height();
        // One row's height stands for all of them, as the list has uniform rows. The scroll bar's
        // width is taken off only when the rows are taller than the space below the header.
        if (list->sizeHintForRow(0) * rows > visible) width -= list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }
    return width;
}

}  // namespace ranvet
