// FontConfigWarmUp and UseWindowFont.
#include "ProgramFont.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFont>
#include <system_error>

FontConfigWarmUp::FontConfigWarmUp() {
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt reads fontconfig itself, as without the warm-up.
    }
}

void FontConfigWarmUp::Wait() {
    if (thread_.joinable()) thread_.join();
}

void UseWindowFont() {
    QFont font = QApplication::font();
    font.setFamilies({kJapaneseFontFamily});
    QApplication::setFont(font);
}
