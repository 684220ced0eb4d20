// Fixtures for the editor's tests, made in code: a program directory with the blank picture and mask,
// pictures, snacks and image sets.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/BitmapFile.h"
#include "common/Dialogs.h"
#include "platform/ProgramInfo.h"
#include "tests/support/TempDir.h"

using Bytes = std::vector<std::uint8_t>;

inline void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t length) {
    if (at + length > bytes.size()) return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

inline std::int32_t Int32At(const Bytes& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline void PutInt32(Bytes& b, std::size_t at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::array<std::uint32_t, 256> TestPalette() {
    std::array<std::uint32_t, 256> palette{};
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = (i * 0x010305u) & 0xFFFFFFu;
    palette[255] = 0xFF00FF;
    return palette;
}

// A 16 x 16 8-bit picture filled with `fill`; `topFirstPixels` may set single pixels (rows top first).
inline Bytes Picture(std::uint8_t fill, std::vector<std::pair<int, std::uint8_t>> topFirstPixels = {}) {
    std::vector<std::uint8_t> pixels(256, fill);
    for (auto [at, value] : topFirstPixels) pixels[static_cast<std::size_t>(at)] = value;
    return MakeBitmap8(16, 16, TestPalette(), pixels);
}

inline Bytes Mask(std::uint8_t bit) { return MakeBitmap1(16, 16, std::vector<std::uint8_t>(256, bit)); }

// A pair: a picture of colour `fill` and a mask with a marker bit, so that every pair differs.
inline Bytes Pair(std::uint8_t fill) {
    Bytes pair = Picture(fill);
    Bytes mask = Mask(0);
    mask[62] = fill;  // marks the pair's mask as its own
    pair.insert(pair.end(), mask.begin(), mask.end());
    return pair;
}

// A snack file of `length` bytes (at least 904 + the pair) whose icon pair is Pair(fill).
inline Bytes Snack(std::uint8_t fill, std::size_t length = 2400) {
    Bytes snack(904, 0x20);
    const Bytes pair = Pair(fill);
    snack.insert(snack.end(), pair.begin(), pair.end());
    if (snack.size() < length) snack.resize(length, 0);
    return snack;
}

// An image set named `name` (ASCII) holding the given pairs, laid out as the format says.
inline Bytes OpfSet(const std::string& name, const std::vector<Bytes>& pairs) {
    Bytes set(516, 0);
    std::copy(name.begin(), name.end(), set.begin());
    PutInt32(set, 256, static_cast<std::int32_t>(pairs.size()));
    std::int32_t at = 516;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        PutInt32(set, 260 + 4 * i, at);
        set.insert(set.end(), pairs[i].begin(), pairs[i].end());
        at += static_cast<std::int32_t>(pairs[i].size());
    }
    PutInt32(set, 260 + 4 * pairs.size(), at);
    return set;
}

inline std::vector<Bytes> Pairs(std::uint8_t firstFill, int count) {
    std::vector<Bytes> pairs;
    for (int i = 0; i < count; ++i) pairs.push_back(Pair(static_cast<std::uint8_t>(firstFill + i)));
    return pairs;
}

// A temporary program directory with "null.bin" and "nullmask.bin", pinned as the running program's,
// and scripted dialogs installed; both are restored at the end.
class TavoFixture : public ::testing::Test {
protected:
    TavoFixture() {
        platform::SetProgramInfoForTesting((dir / "bin").string(), "tavo");
        std::filesystem::create_directories(dir / "bin");
        nullPicture = Picture(7);
        nullMask = Mask(0);
        WriteFileBytes(Bin("null.bin"), nullPicture);
        WriteFileBytes(Bin("nullmask.bin"), nullMask);
        SetCurrentDialogs(&dialogs);
    }
    ~TavoFixture() override {
        SetCurrentDialogs(nullptr);
        platform::SetProgramInfoForTesting("", "");
    }
    std::string Bin(const std::string& name) const { return (dir / "bin" / name).string(); }
    std::string File(const std::string& name) const { return (dir / name).string(); }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        WriteFileBytes(File(name), bytes);
        return File(name);
    }

    TempDir dir{"tavo"};
    ScriptedDialogs dialogs;
    Bytes nullPicture;
    Bytes nullMask;
};
