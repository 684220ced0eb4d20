// Inner parts of the archiver libraries: command words, patterns, plain names, output buffer, -lh5- round trips.
#include "ArcCommon.h"
#include "ArcTestSupport.h"
#include "Lh5Encoder.h"
#include "LhaWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

using namespace arctest;

namespace {

struct ParseCase {
    const char* line;
    std::vector<std::string> words;
};

TEST(ArchiverCommandLine, SplitsWordsTheWayTheCapsulesWriteThem) {
    const std::vector<ParseCase> cases = {
        {R"(a "/p/pack one.lzh" "/p/dir one/" *.pac *.osd)", {"a", "/p/pack one.lzh", "/p/dir one/", "*.pac", "*.osd"}},
        {R"(a -x"arc.lzh" "base/" *.pac)", {"a", "-x", "arc.lzh", "base/", "*.pac"}},
        {R"(e "a.lzh" "d/" "my file.pac")", {"e", "a.lzh", "d/", "my file.pac"}},
        {"v /tmp/x.lzh *.pac", {"v", "/tmp/x.lzh", "*.pac"}},
        {"-l  /tmp/x.zip\t*.pac ", {"-l", "/tmp/x.zip", "*.pac"}},
        {R"(e "" "d/")", {"e", "", "d/"}},
        {R"(e "unterminated name)", {"e", "unterminated name"}},
        {"", {}},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(arc::ParseCommandLine(c.line).words, c.words) << c.line;
}

struct MatchCase {
    const char* pattern;
    const char* name;
    bool match;
};

TEST(ArchiverPatterns, MatchLikeWindowsWildcards) {
    const std::vector<MatchCase> cases = {
        {"*.pac", "a.pac", true},          {"*.pac", "A.PAC", true},         {"*.PAC", "おやつ.pac", true},
        {"*.pac", "a.pacx", false},        {"*.pac", "a.osd", false},        {"*.*", "noextension", true},
        {"*.*", "a.b.c", true},            {"?.pac", "あ.pac", true},        {"?.pac", "ab.pac", false},
        {"Oyatu1.pac", "oyatu1.PAC", true}, {"oyatu1.pac", "oyatu12.pac", false}, {"*", "", true},
        {"a*b*c", "aXXbYYc", true},        {"a*b*c", "aXXbYY", false},
    };
    for (const MatchCase& c : cases) EXPECT_EQ(arc::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    EXPECT_TRUE(arc::MatchesAnyPattern({"*.pac"}, "sub/dir/x.pac"));
    EXPECT_TRUE(arc::MatchesAnyPattern({"*.osd", "*.pac"}, "sub\\x.pac"));
    EXPECT_FALSE(arc::MatchesAnyPattern({"sub/*.osd"}, "sub/x.pac"));
    EXPECT_TRUE(arc::MatchesAnyPattern({}, "anything"));
}

TEST(ArchiverNames, OnlyPlainNamesInsideTheDestination) {
    const std::vector<std::pair<std::string, std::string>> good = {
        {"../x.pac", "x.pac"}, {"/abs.pac", "abs.pac"}, {"sub\\..\\..\\x.pac", "x.pac"},
        {"a/b\\c.pac", "c.pac"}, {"おやつ.pac", "おやつ.pac"}, {"..x.pac", "..x.pac"},
    };
    for (const auto& [stored, plain] : good) EXPECT_EQ(arc::PlainFileName(stored).value_or("<none>"), plain) << stored;
    const std::vector<std::string> bad = {"", ".", "..", "a/..", "dir/", "C:x.pac", "c:\\", "a\x01.pac",
                                          "line\nbreak.pac", std::string(300, 'n')};
    for (const std::string& name : bad)
        EXPECT_FALSE(arc::PlainFileName(name).has_value()) << name;
}

TEST(ArchiverOutput, NeverOverrunsAndAlwaysEnds) {
    arc::CopyOutput("hello", nullptr, 0);  // nothing to write into: nothing happens
    char guard[16];
    std::memset(guard, 'X', sizeof guard);
    arc::CopyOutput("hello", guard, 0);
    EXPECT_EQ(guard[0], 'X');
    arc::CopyOutput("hello", guard, 1);
    EXPECT_EQ(guard[0], '\0');
    EXPECT_EQ(guard[1], 'X');
    arc::CopyOutput("hello", guard, 4);
    EXPECT_STREQ(guard, "hel");
    EXPECT_EQ(guard[4], 'X');
    arc::CopyOutput("aあ", guard, 3);  // the 3-byte character does not fit: cut before it
    EXPECT_STREQ(guard, "a");
    arc::CopyOutput("one\r\ntwo\n", guard, 8);  // a cut text ends after its last whole line
    EXPECT_STREQ(guard, "one");
}

// Packs data with our encoder and reads it back through libarchive.
void ExpectRoundTrip(const std::vector<std::uint8_t>& data, const std::string& what) {
    TempDir tmp;
    arc::LhaMember m{"member.bin", data, 1700000000};
    std::vector<std::uint8_t> archive = arc::EncodeLhaMember(m);
    ASSERT_FALSE(archive.empty()) << what;
    archive.push_back(0);
    WriteBytes(tmp.path / "t.lzh", archive);
    std::vector<std::uint8_t> back;
    bool ok = false;
    arc::ReadHandlers h;
    h.onMember = [](const arc::MemberInfo&) { return true; };
    h.onData = [&](const void* p, std::size_t n) {
        auto b = static_cast<const std::uint8_t*>(p);
        back.insert(back.end(), b, b + n);
        return true;
    };
    h.onDone = [&](const arc::MemberInfo&, bool good, const std::string&) { ok = good; };
    arc::Utf8Scope scope;
    arc::ReadResult r = arc::ReadArchive((tmp.path / "t.lzh").string(), arc::ArchiveFormat::Lha, h);
    EXPECT_TRUE(r.complete) << what << ": " << r.error;
    EXPECT_TRUE(ok) << what;
    EXPECT_TRUE(back == data) << what;
}

TEST(Lh5Encoder, RoundTripsThroughAnotherDecoder) {
    std::mt19937 rng(42);
    auto randomBytes = [&](std::size_t n, unsigned alphabet) {
        std::vector<std::uint8_t> v(n);
        for (auto& b : v) b = static_cast<std::uint8_t>(rng() % alphabet);
        return v;
    };
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", {0x41}});
    cases.push_back({"three equal", {7, 7, 7}});
    cases.push_back({"zeros 100000", std::vector<std::uint8_t>(100000, 0)});
    cases.push_back({"random 70000", randomBytes(70000, 256)});
    cases.push_back({"small alphabet", randomBytes(50000, 3)});
    std::vector<std::uint8_t> far = randomBytes(8192, 256);
    std::vector<std::uint8_t> again = far;
    far.insert(far.end(), again.begin(), again.end());  // repeats at the window's edge
    cases.push_back({"distance 8192", far});
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    cases.push_back({"all byte values", all});
    // Fibonacci-weighted literals push the Huffman code lengths towards their limit.
    std::vector<std::uint8_t> fib;
    std::uint32_t a = 1, b = 1;
    for (int sym = 0; sym < 22; ++sym) {
        for (std::uint32_t k = 0; k < a; ++k) fib.push_back(static_cast<std::uint8_t>(sym * 11));
        std::uint32_t c = a + b;
        a = b;
        b = c;
    }
    std::shuffle(fib.begin(), fib.end(), rng);
    cases.push_back({"skewed literals", fib});
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the snack list\r\n";
    cases.push_back({"text", std::vector<std::uint8_t>(text.begin(), text.end())});
    cases.push_back({"snack", MakeSnack(5)});
    for (const auto& [what, data] : cases) ExpectRoundTrip(data, what);
}

// Counts whose plain Huffman tree is deeper than 16 must still get a complete code of at most
// 16 bits: readers reject an over-full table, and the member could not be unpacked.
TEST(Lh5Encoder, CodeLengthsStayCompleteWhenCut) {
    std::vector<std::vector<std::uint32_t>> cases;
    std::vector<std::uint32_t> fib{1, 1};
    while (fib.size() < 24) fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
    for (std::size_t n : {18u, 20u, 22u, 24u}) cases.emplace_back(fib.begin(), fib.begin() + static_cast<long>(n));
    // Four rare leaves under one node at depth 16; fewer than 16384 codes, so one block can hold them.
    cases.push_back({1, 1, 1, 1, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4181});
    cases.push_back({1, 2});
    for (const auto& counts : cases) {
        std::vector<std::uint32_t> freq(510, 0);
        for (std::size_t i = 0; i < counts.size(); ++i) freq[i * 13] = counts[i];
        std::vector<std::uint8_t> len(510);
        arc::BuildLengths(freq.data(), 510, len.data());
        std::uint64_t kraft = 0;  // in units of 2^-16
        for (std::size_t i = 0; i < len.size(); ++i) {
            EXPECT_EQ(len[i] != 0, freq[i] != 0) << counts.size();
            EXPECT_LE(len[i], 16);
            if (len[i]) kraft += std::uint64_t{1} << (16 - len[i]);
        }
        EXPECT_EQ(kraft, std::uint64_t{1} << 16) << counts.size() << " counts from " << counts.front();
    }
}

TEST(Lh5Encoder, PacksSnacksBetterThanStoring) {
    std::vector<std::uint8_t> snack = MakeSnack(1);
    arc::LhaMember m{"s.pac", snack, 0};
    std::vector<std::uint8_t> member = arc::EncodeLhaMember(m);
    ASSERT_GT(member.size(), 7u);
    EXPECT_EQ(std::string(member.begin() + 2, member.begin() + 7), "-lh5-");
    EXPECT_LT(member.size(), snack.size() / 3);
}

TEST(LhaWriter, WritesLevel2HeadersReadersAccept) {
    arc::LhaMember m{"sub\\\x83\x5C.pac", {1, 2, 3}, 1700000000};  // "ソ" ends in byte 0x5C
    std::vector<std::uint8_t> h = arc::EncodeLhaMember(m);
    ASSERT_GE(h.size(), 26u);
    EXPECT_EQ(h[19], 0x20);  // attribute byte that readers look for
    EXPECT_EQ(h[20], 2);     // header level
    std::size_t headerSize = h[0] | (h[1] << 8);
    EXPECT_NE(headerSize & 0xFF, 0u);
    // The header CRC covers the whole header with its own field zeroed.
    std::vector<std::uint8_t> header(h.begin(), h.begin() + static_cast<long>(headerSize));
    std::uint16_t stored = static_cast<std::uint16_t>(header[27] | (header[28] << 8));
    header[27] = header[28] = 0;
    EXPECT_EQ(arc::Crc16(header), stored);
    // The double-byte character keeps its 0x5C byte in the name; only "sub" becomes a folder.
    std::string bytes(h.begin(), h.begin() + static_cast<long>(headerSize));
    EXPECT_NE(bytes.find("\x01\x83\x5C.pac"), std::string::npos);
    EXPECT_NE(bytes.find("\x02sub\xFF"), std::string::npos);
}

TEST(LhaWriter, PadsHeadersWhoseSizeEndsInAZeroByte) {
    // Find a name length that makes the header 256 bytes long before padding.
    for (std::size_t len = 200; len < 260; ++len) {
        arc::LhaMember m{std::string(len, 'n'), {1}, 0};
        std::vector<std::uint8_t> h = arc::EncodeLhaMember(m);
        EXPECT_NE(h[0], 0) << len;
    }
}

}  // namespace

namespace {

// A refused thread start leaves the work to the threads that exist and the caller, and every started
// thread is joined: destroying a running std::thread would end the whole program.
TEST(ArchiverThreads, ARefusedThreadStartStillFinishesTheWork) {
    for (int refuseFrom : {1, 2, 3}) {
        SCOPED_TRACE(refuseFrom);
        int starts = 0;
        arc::SetThreadStartCheck([&] { return ++starts < refuseFrom; });
        std::atomic<int> next{0}, done{0};
        std::atomic<int> runners{0};
        auto work = [&] {
            ++runners;
            for (int i; (i = next++) < 200;) ++done;
        };
        EXPECT_NO_THROW(arc::RunOnThreads(4, work));
        arc::SetThreadStartCheck(nullptr);
        EXPECT_EQ(done.load(), 200);
        EXPECT_EQ(runners.load(), refuseFrom);  // the started threads plus the caller
    }
}

}  // namespace
