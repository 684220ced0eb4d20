// The list boxes' side of the snack lists: filling a QListWidget and reading its selection.
#pragma once

#include <vector>

#include "hiyabo/store/OyatuList.h"

class QListWidget;

// Clears `listBox` and adds line i for entry i of `list` (OyatuListLines in `mode`).
void ShowOyatuList(const OyatuList& list, QListWidget* listBox, int mode);
// The selected line numbers of `listBox`, ascending.
std::vector<int> GetSelectedItems(const QListWidget* listBox);
