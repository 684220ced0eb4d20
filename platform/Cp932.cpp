// CP932 conversion over glibc iconv.
#include "Cp932.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// One descriptor per direction and thread, opened at first use: opening one costs more than
// converting a snack title, and lists convert thousands of them.
iconv_t Descriptor(const char* to, const char* from) {
    // iconv_open reports failure as -1, so that value also marks a slot that is not open yet. The
    // destructor closes what was opened when the thread ends.
    struct Cache {
        iconv_t toCp932 = reinterpret_cast<iconv_t>(-1);
        iconv_t fromCp932 = reinterpret_cast<iconv_t>(-1);
        ~Cache() {
            if (toCp932 != reinterpret_cast<iconv_t>(-1)) iconv_close(toCp932);
            if (fromCp932 != reinterpret_cast<iconv_t>(-1)) iconv_close(fromCp932);
        }
    };
    thread_local Cache cache;
    // Only `to` picks the slot; a further pair of encodings would need a slot of its own. A failed
    // open leaves -1 behind and is tried again at the next call.
    const bool toAnsi = std::string_view(to) == "CP932";
    iconv_t& cd = toAnsi ? cache.toCp932 : cache.fromCp932;
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open(to, from);
    return cd;
}

// Converts with iconv, replacing each unconvertible input unit with `replacement`.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    bool* lossy, std::size_t (*unitLength)(const char*, std::size_t)) {
    // Set before the early returns, so the caller's flag is defined for empty input too.
    if (lossy) *lossy = false;
    std::string out;
    if (in.empty()) return out;
    iconv_t cd = Descriptor(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    // The descriptor is reused between calls: this puts it back in its initial state, whatever the
    // last text left there.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        // iconv moves src and dst on even when it fails, so what it has converted is appended
        // before the result is looked at. E2BIG only means the buffer is full, and the next turn
        // goes on with an empty one.
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: skip one input unit and put the replacement in its place.
        if (lossy) *lossy = true;
        out.append(replacement);
        // At least 1 and at most srcLeft, so the loop ends and the count cannot wrap. For "a" and
        // a lone 0x81 read as CP932, the length 2 is capped to 1 and one replacement follows the
        // "a".
        std::size_t skip = unitLength(src, srcLeft);
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::size_t Utf8UnitLength(const char* p, std::size_t left) {
    auto b = static_cast<unsigned char>(*p);
    // The lead byte tells the length: 0xE3 gives 3, 0xF0 gives 4, so an emoji becomes one "?"
    // rather than four. A stray continuation byte counts as 1.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    return n <= left ? n : left;
}

std::size_t Cp932UnitLength(const char* p, std::size_t left) {
    std::size_t n = Cp932CharLength(static_cast<unsigned char>(*p));
    return n <= left ? n : left;
}

}  // namespace

std::string ToCp932(std::string_view utf8, bool* lossy) {
    return Convert("CP932", "UTF-8", utf8, "?", lossy, Utf8UnitLength);
}

std::string FromCp932(std::string_view cp932) {
    return Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD", nullptr, Cp932UnitLength);
}

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t n;
        char32_t min;
        if (b < 0x80) { ++i; continue; }
        if ((b >> 5) == 0x6) { n = 2; min = 0x80; b &= 0x1F; }
        else if ((b >> 4) == 0xE) { n = 3; min = 0x800; b &= 0x0F; }
        else if ((b >> 3) == 0x1E) { n = 4; min = 0x10000; b &= 0x07; }
        else return false;
        // Checked before the loop below reads the continuation bytes.
        if (i + n > s.size()) return false;
        char32_t cp = b;
        for (std::size_t k = 1; k < n; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c >> 6) != 0x2) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // `min` refuses overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 gives 0xD800, a
        // surrogate, and is refused as well.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

std::string DecodeUtf8OrCp932(std::string_view bytes) {
    return IsValidUtf8(bytes) ? std::string(bytes) : FromCp932(bytes);
}

// Walks from the start, because a trail byte can have the value of a lead byte and looking back
// from the limit could not tell them apart. With 41 82 A0 and limit 2, the cut is 1 and splitChar
// is true; with limit 1 the cut is also 1, but splitChar is false.
Cp932Cut CutCp932(std::string_view s, std::size_t limit) {
    Cp932Cut result;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = Cp932CharLength(static_cast<unsigned char>(s[i]));
        if (i + n > limit) {
            result.splitChar = i < limit;
            break;
        }
        if (i + n > s.size()) break;  // a lead byte without its trail byte at the very end
        i += n;
    }
    result.cut = i;
    result.bytes.assign(s.substr(0, i));
    return result;
}

}  // namespace platform
