// The fonts of the fridge's windows: Japanese families named outright, and fontconfig made ready early.
#pragma once

#include <thread>

// The family the package depends on (fonts-ipafont-gothic), for the windows' own texts and the lists alike:
// fixed-pitch, as the lists need, and the one fontconfig gives Japanese text anyway. Named first, it is
// found at once; a family that is missing (or a script it lacks) would make Qt ask fontconfig for
// fallbacks, which costs milliseconds per script, and a second family would be a second face in memory.
inline constexpr const char* kJapaneseFontFamily = "IPAGothic";

// Reads fontconfig's configuration and font caches on a thread of its own, so that this happens while
// the program reads its settings and Qt starts, instead of at the first text measured. Wait() (or the
// end of the object) joins it; Qt finds fontconfig ready then, or reads it itself as before.
class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp() { Wait(); }
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;
    void Wait();

private:
    std::thread thread_;
};

// Makes kJapaneseFontFamily the application font, at the size the platform chose. Call after the
// QApplication is made and before the first window.
void UseWindowFont();
