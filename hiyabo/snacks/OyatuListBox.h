// The list boxes' side of the snack lists: filling a list box from a snack list, its columns (icon, file
// name, title, days left) with a clickable header, and reading its selection.
#pragma once

#include <functional>

#include <QListWidget>
#include <QPixmap>
#include <string>
#include <vector>

#include "hiyabo/store/OyatuInfo.h"
#include "hiyabo/store/OyatuList.h"

class QHeaderView;
class QStandardItemModel;

// A snack list box: still a QListWidget whose line i shows entry i of the list it was filled from (every
// command maps its selection back through that index), drawn in columns under a header whose clicks sort the
// list itself. Icons are read and decoded when their line is first painted; every line is one row of the same
// height.
class OyatuListBox : public QListWidget {
    Q_OBJECT

public:
    // inFridge: the snacks lie in a fridge room, so their days left stand still at their stored day.
    OyatuListBox(bool inFridge, QWidget* parent = nullptr);
    ~OyatuListBox() override;

    // Sorts `list` by ListChoices and shows it in `mode` (file name and title, or title only), keeping the
    // selected and current snacks (by file name) selected and current. `list` must outlive the box's use of it.
    void Show(OyatuList& list, int mode);
    // Sorts the list shown again and shows or hides the columns after ListChoices changed.
    void ApplyChoices();

    bool InFridge() const { return inFridge_; }
    QHeaderView* Header() const { return header_; }
    // The column of each kind in the header, -1 when this box has none (mode 1 has no file-name column).
    int ColumnOf(OyatuSortKey key) const;
    // What line `row` shows, as the delegate draws it.
    QPixmap IconOf(int row);
    // The days left of line `row`; a stored day still pending is read now, and the line's accessible text
    // completed with the days.
    const OyatuDaysLeft& DaysOf(int row);
    const OyatuEntry& EntryOf(int row) const { return list_->Entries[static_cast<std::size_t>(row)]; }
    int Mode() const { return mode_; }
    // A header click re-sorts every list: the window that owns the box runs it as one of its commands
    // (refused while another runs). Without a runner the sort happens at once.
    using CommandRunner = std::function<void(const std::function<void()>&)>;
    void SetCommandRunner(CommandRunner runner) { runner_ = std::move(runner); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void changeEvent(QEvent* event) override;

private:
    void HeaderClicked(int column);
    void PlaceHeader();
    void SetHeaderColumns();
    void MeasureColumns();
    void CurrentLineChanged(const QModelIndex& current);

    bool inFridge_;
    CommandRunner runner_;
    OyatuList* list_ = nullptr;
    int mode_ = kOyatuListNameAndTitle;
    std::vector<std::string> shownNames_;  // the file name on each line, to find them again after a refill
    std::vector<OyatuDaysLeft> days_;
    std::vector<bool> daysKnown_;  // false until the line was shown or made current
    int today_ = 0;
    std::vector<QPixmap> icons_;  // null until the line is painted
    QHeaderView* header_ = nullptr;
    QStandardItemModel* headerModel_ = nullptr;
};

// The accessible text of a line: file name, title and days left ("！" in front when they stand out).
std::string OyatuLineAccessibleText(const OyatuEntry& entry, const OyatuDaysLeft& days);
// The days-left column's text: DaysLeftText with the warning mark in front when the days stand out.
std::string DaysLeftCellText(const OyatuDaysLeft& days);

// Sorts every snack list box on screen again after ListChoices changed (a header click, the 表示 menu).
void ApplyListChoicesToAll();

// Clears `listBox` and adds line i for entry i of `list` (OyatuListLines in `mode`); a snack list box also
// sorts `list` first and keeps its selection (see OyatuListBox::Show).
void ShowOyatuList(OyatuList& list, QListWidget* listBox, int mode);
// The selected line numbers of `listBox`, ascending.
std::vector<int> GetSelectedItems(const QListWidget* listBox);
