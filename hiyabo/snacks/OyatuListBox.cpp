// Filling list boxes from snack lists and mapping their selection back to line numbers.
#include "OyatuListBox.h"

#include <QListWidget>
#include <QStringList>

void ShowOyatuList(const OyatuList& list, QListWidget* listBox, int mode) {
    QStringList lines;
    for (const std::string& line : OyatuListLines(list, mode)) {
        QString text = QString::fromStdString(line);
        // A title's line breaks would make a line several rows high; a list line shows them as blanks.
        if (text.contains('\n')) text.replace("\r\n", " ").replace('\n', ' ');
        lines << text;
    }
    // Every line is one row of the same font, so the view lays out one row instead of measuring each line.
    listBox->setUniformItemSizes(true);
    listBox->clear();
    listBox->addItems(lines);
}

std::vector<int> GetSelectedItems(const QListWidget* listBox) {
    std::vector<int> lines;
    for (int i = 0; i < listBox->count(); ++i)
        if (listBox->item(i)->isSelected()) lines.push_back(i);
    return GetSelectedItems(lines, listBox->count());
}
