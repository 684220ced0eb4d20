// Thumbnails for file managers: a snack's own icon, an image set's first picture, mask as transparency.
#pragma once

#include <string>

class QImage;

inline constexpr int kThumbnailMaxSize = 1024;

// Draws the icon of the snack (or, for a ".opf" file, the first picture of the image set) at `path` into a
// `size` x `size` picture, transparent where the mask says so. False, with `thumbnail` untouched, when the
// file is not a regular file of a plausible size, its icon or mask does not fit the file, or `size` is
// outside 1 .. kThumbnailMaxSize.
bool MakeOyatuThumbnail(const std::string& path, int size, QImage& thumbnail);

// The thumbnailer program's work: "-s SIZE INPUT OUTPUT". The PNG is made whole in memory and then written
// into OUTPUT itself (the caller's file, created when missing, truncated, never replaced by another file),
// so bad input writes nothing. Returns the exit code (0 done, 1 bad input or unwritable output, 2 usage).
int RunThumbnailer(int argc, char** argv);
