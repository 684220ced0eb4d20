// make_sample_snacks: writes the dozen sample snacks of the demo shelf into a folder.
#include <cstdio>
#include <string>

#include "common/DateSerial.h"
#include "data/SampleSnacks.h"

int main(int argc, char** argv) {
    const std::string usage = "usage: make_sample_snacks <folder> [--stored-dates]\n";
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--stored-dates")) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    std::string error = WriteSampleSnacks(argv[1], TodaySerial(), argc == 3);
    if (!error.empty()) {
        std::fprintf(stderr, "make_sample_snacks: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
