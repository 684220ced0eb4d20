// make_data_files: writes null.bin, nullmask.bin, ctempl.bin and kuma.opf into the program directory.
#include <cstdio>

#include "data/DataFiles.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_data_files <folder>\n", stderr);
        return 2;
    }
    const std::string error = WriteDataFiles(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "make_data_files: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
