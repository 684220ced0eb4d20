// Filling list boxes from snack lists and mapping their selection back to line numbers.
#include "OyatuListBox.h"

#include <QListWidget>

void ShowOyatuList(const OyatuList& list, QListWidget* listBox, int mode) {
    listBox->clear();
    for (const std::string& line : OyatuListLines(list, mode)) {
        // A title's line breaks would make a line several rows high; a list line shows them as blanks.
        listBox->addItem(QString::fromStdString(line).replace("\r\n", " ").replace('\n', ' '));
    }
}

std::vector<int> GetSelectedItems(const QListWidget* listBox) {
    std::vector<int> lines;
    for (int i = 0; i < listBox->count(); ++i)
        if (listBox->item(i)->isSelected()) lines.push_back(i);
    return GetSelectedItems(lines, listBox->count());
}
