// A stand-in archiver library for the binding tests: it records every call and answers from files.
//
// Built once per library name (FAKE_TAG is Unlha or UnZip). The folder named by the environment
// variable HIYABO_FAKE_ARCHIVER_DIR holds, per tag: <tag>.out (the bytes written into the output
// buffer, NULs included; more than fit are cut without a closing NUL, as a careless library would),
// <tag>.version (decimal, 1 when missing), <tag>.check (1 = accept, 0 or missing = reject) and
// <tag>.log, to which each call appends one line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FAKE_JOIN2(a, b) a##b
#define FAKE_JOIN(a, b) FAKE_JOIN2(a, b)
#define FAKE_TEXT2(a) #a
#define FAKE_TEXT(a) FAKE_TEXT2(a)
#define FAKE_TAG_TEXT FAKE_TEXT(FAKE_TAG)

namespace {

void ControlPath(char* path, std::size_t size, const char* suffix) {
    const char* dir = std::getenv("HIYABO_FAKE_ARCHIVER_DIR");
    std::snprintf(path, size, "%s/%s%s", dir != nullptr ? dir : ".", FAKE_TAG_TEXT, suffix);
}

long ReadNumber(const char* suffix, long fallback) {
    char path[4096];
    ControlPath(path, sizeof path, suffix);
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return fallback;
    long value = fallback;
    if (std::fscanf(f, "%ld", &value) != 1) value = fallback;
    std::fclose(f);
    return value;
}

void Log(const char* function, unsigned long number, const void* window, const char* text) {
    char path[4096];
    ControlPath(path, sizeof path, ".log");
    std::FILE* f = std::fopen(path, "ab");
    if (f == nullptr) return;
    std::fprintf(f, "%s\t%lu\t%p\t%s\n", function, number, window, text);
    std::fclose(f);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int FAKE_TAG(void* window, const char* commandLine, char* output,
                                                     unsigned int outputSize) {
    Log(FAKE_TAG_TEXT, outputSize, window, commandLine);
    char path[4096];
    ControlPath(path, sizeof path, ".out");
    std::size_t written = 0;
    if (std::FILE* f = std::fopen(path, "rb")) {
        written = std::fread(output, 1, outputSize, f);
        std::fclose(f);
    }
    if (written < outputSize) output[written] = '\0';
    return 0;
}

#ifndef FAKE_WITHOUT_VERSION
__attribute__((visibility("default"))) unsigned short FAKE_JOIN(FAKE_TAG, GetVersion)(void) {
    return static_cast<unsigned short>(ReadNumber(".version", 1));
}
#endif

__attribute__((visibility("default"))) int FAKE_JOIN(FAKE_TAG, CheckArchive)(const char* fileName, int mode) {
    Log(FAKE_TAG_TEXT "CheckArchive", static_cast<unsigned long>(mode), nullptr, fileName);
    return static_cast<int>(ReadNumber(".check", 0));
}

}  // extern "C"
