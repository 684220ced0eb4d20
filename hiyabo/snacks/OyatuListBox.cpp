// Snack list boxes: lines filled from snack lists, drawn in columns (icon, file name, title, days left) under a
// header that sorts the list itself, and their selection mapped back to line numbers.
#include "OyatuListBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelection>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/BitmapFile.h"
#include "common/DateSerial.h"
#include "hiyabo/store/OyatuListChoices.h"
#include "platform/ProgramInfo.h"

namespace {

constexpr int kIconSize = 16;
constexpr int kCellPadding = 4;
const char* const kWarningMark = "！";
const QColor kSpoiledColour(192, 0, 0);
const QColor kSoonColour(176, 80, 0);

// The boxes alive now: the constructor adds each one and the destructor takes it out, so that
// ApplyListChoicesToAll never reaches a deleted box.
std::vector<OyatuListBox*>& LiveBoxes() {
    static std::vector<OyatuListBox*> boxes;
    return boxes;
}

// The blank icon of the program directory (null.bin with nullmask.bin), drawn once; transparent without them.
const QPixmap& BlankIcon() {
    // A QPixmap needs the running QApplication, so the picture is made at the first call and not
    // at program start.
    static const QPixmap blank = [] {
        std::vector<std::uint8_t> pair;
        for (const char* file : {"null.bin", "nullmask.bin"}) {
            // A file that cannot be opened adds no bytes. The picture's bytes must come before the
            // mask's, the same order as in the pair ReadOyatuIconPair returns.
            std::ifstream in(platform::ProgramDirectory() + "/" + file, std::ios::binary);
            pair.insert(pair.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        QImage image;
        // Checking the size as well makes sure that the result is a 16 x 16 pixmap and never a
        // null one, which IconOf would take for "not read yet".
        if (!DrawIconPair(pair, image) || image.size() != QSize(kIconSize, kIconSize)) {
            image = QImage(kIconSize, kIconSize, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        return QPixmap::fromImage(image);
    }();
    return blank;
}

// A title's line breaks would make a line several rows high; a list line shows them as blanks.
QString OneLine(const std::string& text) {
    QString line = QString::fromStdString(text);
    // CR LF goes first, so that the pair becomes one blank: "A\r\nB" gives "A B", where replacing
    // the single characters first would give two blanks.
    if (line.contains('\n') || line.contains('\r')) line.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    return line;
}

// Draws a line's cells at the places of the header's sections.
class OyatuListDelegate : public QStyledItemDelegate {
public:
    explicit OyatuListDelegate(OyatuListBox* box) : QStyledItemDelegate(box), box_(box) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The width does not matter, since the cells follow the header and the list does not
        // scroll sideways. The height holds the taller of text and icon plus 2: a 13-pixel font
        // gives 18, a 20-pixel font 22.
        return QSize(1, std::max(option.fontMetrics.height(), kIconSize) + 2);
    }

    // The style draws an emptied item first, then the cells go on top at the header's section
    // positions. Drawing a line is also what loads its icon and its days, through IconOf and
    // DaysOf.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // initStyleOption has filled in the line's text from the model; left there, the style
        // would draw it across the columns underneath the cells.
        opt.text.clear();
        opt.features.setFlag(QStyleOptionViewItem::HasDecoration, false);
        QStyle* style = box_->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, box_);  // background, selection, focus

        const int row = index.row();
        const QHeaderView* header = box_->Header();
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor text = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        painter->save();
        painter->setFont(opt.font);
        const auto cell = [&](int column) {
            return QRect(opt.rect.left() + header->sectionViewportPosition(column), opt.rect.top(),
                         header->sectionSize(column), opt.rect.height());
        };
        const auto drawText = [&](QRect place, const QString& s) {
            place.adjust(kCellPadding, 0, -kCellPadding, 0);
            painter->drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                              opt.fontMetrics.elidedText(s, Qt::ElideRight, place.width()));
        };
        painter->setPen(text);
        const OyatuEntry& entry = box_->EntryOf(row);
        // The leftmost column carries the icon: the title when the list shows titles only,
        // otherwise the file name.
        const int first = box_->Mode() == kOyatuListTitle ? box_->ColumnOf(OyatuSortKey::Title)
                                                           : box_->ColumnOf(OyatuSortKey::FileName);
        for (OyatuSortKey key : {OyatuSortKey::FileName, OyatuSortKey::Title}) {
            const int column = box_->ColumnOf(key);
            // In title mode the file name has no column (-1).
            if (column < 0) continue;
            QRect place = cell(column);
            if (column == first && ListChoices.ShowIcons) {
                const QPixmap icon = box_->IconOf(row);
                painter->drawPixmap(place.left() + kCellPadding, place.top() + (place.height() - kIconSize) / 2, icon);
                // Only the left edge moves, so the text is shortened to the room that remains. In
                // a cell starting at 0 the icon covers 4 to 19, the edge moves to 20 and the text
                // starts at 24.
                place.setLeft(place.left() + kIconSize + kCellPadding);
            }
            drawText(place, key == OyatuSortKey::FileName ? QString::fromStdString(entry.FileName) : OneLine(entry.Title));
        }
        // Also completes the line's accessible text when the days column is hidden.
        const OyatuDaysLeft days = box_->DaysOf(row);
        const int daysColumn = box_->ColumnOf(OyatuSortKey::DaysLeft);
        if (ListChoices.ShowDaysLeft && !header->isSectionHidden(daysColumn)) {
            if (DaysLeftStandsOut(days)) {
                QFont bold = opt.font;
                bold.setBold(true);
                painter->setFont(bold);
                // A selected line keeps the highlight's text colour and shows a warning by bold
                // type and the mark alone.
                if (!selected) painter->setPen(days.Kind == OyatuDaysKind::Spoiled ? kSpoiledColour : kSoonColour);
            }
            drawText(cell(daysColumn), QString::fromStdString(DaysLeftCellText(days)));
        }
        painter->restore();
    }

private:
    OyatuListBox* box_;
};

}  // namespace

// The warning does not rest on colour alone: the mark is part of the text, so it also reaches the
// accessible text. MeasureColumns leaves room for it.
std::string DaysLeftCellText(const OyatuDaysLeft& days) {
    return (DaysLeftStandsOut(days) ? std::string(kWarningMark) : std::string()) + DaysLeftText(days);
}

std::string OyatuLineAccessibleText(const OyatuEntry& entry, const OyatuDaysLeft& days) {
    return entry.FileName + "、" + OneLine(entry.Title).toStdString() + "、" + DaysLeftCellText(days);
}

// The header is a child of the list itself and not of the viewport, so it does not scroll with the
// lines. It needs its model before SetHeaderColumns, which sets modes on sections that must
// already exist.
OyatuListBox::OyatuListBox(bool inFridge, QWidget* parent) : QListWidget(parent), inFridge_(inFridge) {
    setItemDelegate(new OyatuListDelegate(this));
    // Every line is one row of the same height, so the view lays out one row instead of measuring each line.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headerModel_ = new QStandardItemModel(this);
    header_ = new QHeaderView(Qt::Horizontal, this);
    header_->setObjectName("OyatuListHeader");
    header_->setModel(headerModel_);
    header_->setSectionsClickable(true);
    header_->setSortIndicatorShown(true);
    header_->setHighlightSections(false);
    connect(header_, &QHeaderView::sectionClicked, this, &OyatuListBox::HeaderClicked);
    SetHeaderColumns();
    // The current line's accessible text is completed before an assistive tool reads it.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { CurrentLineChanged(current); });
    LiveBoxes().push_back(this);
}

OyatuListBox::~OyatuListBox() { std::erase(LiveBoxes(), this); }

// The one place that ties sort keys to columns: with file names they are 0, 1, 2 for name, title
// and days; in title mode -1, 0, 1. Every mode other than kOyatuListTitle counts as one with file
// names. Callers must expect -1.
int OyatuListBox::ColumnOf(OyatuSortKey key) const {
    const bool names = mode_ != kOyatuListTitle;
    switch (key) {
    case OyatuSortKey::FileName: return names ? 0 : -1;
    case OyatuSortKey::Title: return names ? 1 : 0;
    case OyatuSortKey::DaysLeft: return names ? 2 : 1;
    case OyatuSortKey::None: break;
    }
    return -1;
}

void OyatuListBox::SetHeaderColumns() {
    QStringList labels;
    if (mode_ != kOyatuListTitle) labels << "ファイル名";
    labels << "おやつタイトル" << "残り日数";
    // Setting labels can add columns but does not remove any, so going from three columns to two
    // needs the explicit count.
    if (headerModel_->columnCount() != labels.size()) headerModel_->setColumnCount(static_cast<int>(labels.size()));
    headerModel_->setHorizontalHeaderLabels(labels);

    const int nameColumn = ColumnOf(OyatuSortKey::FileName), daysColumn = ColumnOf(OyatuSortKey::DaysLeft);
    // A section's role changes with the mode, so the resize modes are set anew: section 1 is the
    // stretched title when file names are shown, and the days column in title mode.
    if (nameColumn >= 0) header_->setSectionResizeMode(nameColumn, QHeaderView::Interactive);
    header_->setSectionResizeMode(ColumnOf(OyatuSortKey::Title), QHeaderView::Stretch);
    header_->setSectionResizeMode(daysColumn, QHeaderView::Interactive);
    header_->setSectionHidden(daysColumn, !ListChoices.ShowDaysLeft);
    // The result is -1 when nothing is sorted or when the sort column is not shown in this mode;
    // Qt then shows no indicator. Setting it from ListChoices also overrides the flip the header
    // makes by itself on a click.
    const int sorted = ColumnOf(ListChoices.Sort.Key);
    header_->setSortIndicator(sorted, ListChoices.Sort.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    MeasureColumns();
}

void OyatuListBox::MeasureColumns() {
    // Before the first polish the list's font is not final yet (the window sets it after building the box):
    // the header and its columns are measured once, at the polish.
    if (!testAttribute(Qt::WA_WState_Polished)) return;
    // The margin frees a strip above the viewport for the header. It has to be set first, because
    // PlaceHeader reckons from the viewport's position.
    setViewportMargins(0, header_->sizeHint().height(), 0, 0);
    PlaceHeader();
    const QFontMetrics metrics(font());
    // Room for the icon and the gap after it, 20 pixels. With digits 7 pixels wide the name column
    // becomes 20 + 17 * 7 + 2 * 4 = 147.
    const int icon = ListChoices.ShowIcons ? kIconSize + kCellPadding : 0;
    if (const int nameColumn = ColumnOf(OyatuSortKey::FileName); nameColumn >= 0) {
        // As wide as the described file-name column: 17 characters of the fixed-pitch font.
        header_->resizeSection(nameColumn, icon + metrics.horizontalAdvance(QString(static_cast<qsizetype>(kOyatuNameColumnBytes), '0')) +
                                               2 * kCellPadding);
    }
    // A sample text sets the width, with the longer wording for a fridge list. A cell text wider
    // than this ends in an ellipsis when drawn.
    const QString widest = QString::fromStdString(std::string(kWarningMark) + (inFridge_ ? "冷蔵中・あと" : "あと")) + "999日";
    header_->resizeSection(ColumnOf(OyatuSortKey::DaysLeft), metrics.horizontalAdvance(widest) + 2 * kCellPadding);
}

// Puts the header directly above the viewport and makes it as wide, so that section positions and
// cell positions agree. Needed after whatever moves or resizes the viewport.
void OyatuListBox::PlaceHeader() {
    const QRect area = viewport()->geometry();
    const int height = header_->sizeHint().height();
    header_->setGeometry(area.left(), area.top() - height, area.width(), height);
}

void OyatuListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    PlaceHeader();
}

bool OyatuListBox::event(QEvent* event) {
    // The base class has to handle the event first: on Polish it settles the font and sets the
    // attribute that MeasureColumns tests, without which the measuring would return at once.
    const bool handled = QListWidget::event(event);
    if (event->type() == QEvent::Polish) MeasureColumns();
    return handled;
}

void OyatuListBox::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) MeasureColumns();  // the columns are measured in the list's font
}

// The view calls this when its scroll bars are worked out again. A vertical scroll bar that
// appears narrows the viewport, and the header has to follow.
void OyatuListBox::updateGeometries() {
    QListWidget::updateGeometries();
    PlaceHeader();
}

void OyatuListBox::HeaderClicked(int column) {
    OyatuSortKey key = OyatuSortKey::None;
    // A key without a column gives -1 and so cannot match a clicked section.
    for (OyatuSortKey k : {OyatuSortKey::FileName, OyatuSortKey::Title, OyatuSortKey::DaysLeft})
        if (ColumnOf(k) == column) key = k;
    if (key == OyatuSortKey::None) return;
    // Title ascending, clicked again, becomes title descending; a click on the file name then
    // sorts by name ascending. The choice is shared, so every live box is sorted anew. The lambda
    // captures only the key, not this box.
    const auto sort = [key] {
        // The same column again reverses the order; another column sorts by it, ascending.
        ListChoices.Sort = {key, ListChoices.Sort.Key == key ? !ListChoices.Sort.Descending : false};
        ApplyListChoicesToAll();
    };
    // A set `runner_` gets the whole change as one callable and decides how it is run; without one
    // it runs here at once.
    if (runner_) runner_(sort);
    else sort();
}

QPixmap OyatuListBox::IconOf(int row) {
    if (row < 0 || row >= static_cast<int>(icons_.size())) return BlankIcon();
    QPixmap& icon = icons_[static_cast<std::size_t>(row)];
    // A null pixmap means "not read yet". The blank icon is stored for a snack whose icon cannot
    // be drawn or is not 16 x 16, so its file is not read again at every repaint.
    if (icon.isNull()) {
        QImage image;
        const std::vector<std::uint8_t> pair = ReadOyatuIconPair(JoinOyatuPath(list_->Directory, EntryOf(row).FileName));
        const bool drawn = DrawIconPair(pair, image) && image.size() == QSize(kIconSize, kIconSize);
        icon = drawn ? QPixmap::fromImage(image) : BlankIcon();
    }
    return icon;
}

// Sorts the caller's list in place and keeps a pointer to it, so `list` must stay alive and in
// this order while the box shows it: row numbers serve as indexes into its entries. The old names
// are gathered first, from shownNames_ and not from the list, which the caller may already have
// refilled.
void OyatuListBox::Show(OyatuList& list, int mode) {
    // The snacks selected and current before, found again by file name in the new list.
    std::vector<std::string> selected;
    for (int row : ::GetSelectedItems(this))
        if (row < static_cast<int>(shownNames_.size())) selected.push_back(shownNames_[static_cast<std::size_t>(row)]);
    const int currentRow = this->currentRow();
    const std::string current =
        currentRow >= 0 && currentRow < static_cast<int>(shownNames_.size()) ? shownNames_[static_cast<std::size_t>(currentRow)] : "";

    const bool modeChanged = mode != mode_;
    list_ = &list;
    mode_ = mode;
    today_ = TodaySerial();
    SortOyatuList(list, ListChoices.Sort, inFridge_, today_);
    // Count is not trusted beyond the entries present: 5 with three entries gives 3, and a
    // negative count gives 0.
    const std::size_t count = static_cast<std::size_t>(std::clamp<std::int32_t>(list.Count, 0, static_cast<std::int32_t>(list.Entries.size())));
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(count));
    for (const std::string& line : OyatuListLines(list, mode)) lines << OneLine(line);
    shownNames_.clear();
    shownNames_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) shownNames_.push_back(list.Entries[i].FileName);
    // A line's days (with its stored day read) and its accessible text are made when the line is shown or
    // becomes current: a list of thousands opens at once.
    days_.assign(count, OyatuDaysLeft{});
    daysKnown_.assign(count, false);
    icons_.assign(count, QPixmap());
    // SetHeaderColumns also resets the column widths; skipping it in the same mode keeps widths
    // the user has dragged when the list is merely refilled.
    if (modeChanged) SetHeaderColumns();

    clear();
    addItems(lines);
    if (!selected.empty()) {
        // The ranges are collected and applied in one step, so that listeners get one selection
        // change instead of one for each line.
        QItemSelection selection;
        for (int row : LinesOfFileNames(list, selected)) selection.select(model()->index(row, 0), model()->index(row, 0));
        selectionModel()->select(selection, QItemSelectionModel::Select);
    }
    // Comes after addItems and after the caches were sized, because the change of current line
    // runs DaysOf, which writes to the new item. NoUpdate leaves the selection restored above as
    // it is.
    if (!current.empty())
        for (int row : LinesOfFileNames(list, {current}))
            selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

// `row` must be a line of the current list, as nothing is checked here. The first call for a line
// reckons its days and later calls return the stored value; the reference holds until the next
// Show.
const OyatuDaysLeft& OyatuListBox::DaysOf(int row) {
    const auto i = static_cast<std::size_t>(row);
    if (!daysKnown_[i]) {
        OyatuEntry& entry = list_->Entries[i];
        // `entry` is a reference, so a stored day read here goes into the shown list itself. It
        // has to be read before the days are reckoned from it.
        if (inFridge_) ReadPendingStoredDay(entry, list_->Directory);
        days_[i] = ReckonDaysLeft(entry.Header, inFridge_, entry.StoredDay, today_);
        daysKnown_[i] = true;
        // The line is being drawn or made current: its new text needs no change signal of its own.
        const QSignalBlocker quiet(model());
        item(row)->setData(Qt::AccessibleTextRole, QString::fromStdString(OyatuLineAccessibleText(entry, days_[i])));
    }
    return days_[i];
}

void OyatuListBox::CurrentLineChanged(const QModelIndex& current) {
    // The index is invalid when there is no current line, and DaysOf itself does not check the
    // row.
    if (current.isValid() && current.row() < static_cast<int>(days_.size())) DaysOf(current.row());
}

void OyatuListBox::ApplyChoices() {
    // Called here because Show leaves the header alone when the mode has not changed. A box that
    // was never filled has no list yet and gets only its new header.
    SetHeaderColumns();
    if (list_) Show(*list_, mode_);
    viewport()->update();
}

void ApplyListChoicesToAll() {
    // Applying the choices must not create or delete a box, since that would change the vector
    // during the loop.
    for (OyatuListBox* box : LiveBoxes()) box->ApplyChoices();
}

void ShowOyatuList(OyatuList& list, QListWidget* listBox, int mode) {
    // A plain QListWidget fails the cast and gets bare text lines: no sorting by ListChoices here,
    // no columns, and no restoring of the selection.
    if (auto* box = qobject_cast<OyatuListBox*>(listBox)) {
        box->Show(list, mode);
        return;
    }
    QStringList lines;
    for (const std::string& line : OyatuListLines(list, mode)) lines << OneLine(line);
    listBox->setUniformItemSizes(true);
    listBox->clear();
    listBox->addItems(lines);
}

std::vector<int> GetSelectedItems(const QListWidget* listBox) {
    std::vector<int> lines;
    for (const QModelIndex& index : listBox->selectionModel()->selectedIndexes()) lines.push_back(index.row());
    // Qt does not promise any order for the selected indexes. The row numbers go to the overload
    // taking a vector and the line count, so this is not a recursion.
    return GetSelectedItems(lines, listBox->count());
}
