// Lets a list box take files dropped from a file manager (a drop of file URLs) and hand over their paths.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QAbstractItemView;

// Accepts drags that carry local files on `view` and calls `dropped` with their paths in the drop's order.
// Anything else (text, items of the list itself) is refused, and so is every drag while `accepting` (when
// given) says no. The drop is finished before `dropped` returns, so `dropped` should only schedule long work.
// The filter belongs to the view.
void AcceptFileDrops(QAbstractItemView* view, std::function<void(const std::vector<std::string>&)> dropped,
                     std::function<bool()> accepting = {});

// The local file paths of a drop's URL list, in order, byte for byte; URLs that name no whole local path
// (another host, a NUL, a relative path) are left out (platform::LocalPathsOfUriList).
class QMimeData;
std::vector<std::string> DroppedFilePaths(const QMimeData* data);
