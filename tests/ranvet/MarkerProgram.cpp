// A tiny Linux program for the launch tests: writes the folder it runs in to "<its name>.marker" there.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int, char** argv) {
    const std::filesystem::path here = std::filesystem::current_path();
    const std::string marker = std::filesystem::path(argv[0]).stem().string() + ".marker";
    std::ofstream(here / "marker.part") << here.string() << "\n";
    return std::rename("marker.part", marker.c_str()) == 0 ? 0 : 1;
}
