// Window layouts are drawn in twips, as the forms were designed; 15 twips make one pixel at 96 dpi.
#pragma once

#include <QRect>

inline constexpr int kTwipsPerPixel = 15;

// A control's place given in twips.
inline QRect Twips(int left, int top, int width, int height) {
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel);
}
