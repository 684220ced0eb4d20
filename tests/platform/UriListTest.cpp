// The URI list of a drop: whole absolute local paths, byte for byte, or nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "platform/UriList.h"

using platform::LocalPathOfFileUri;
using platform::LocalPathsOfUriList;

TEST(UriListTest, OnlyWholeAbsoluteLocalPathsAreTaken) {
    using namespace std::string_literals;
    struct Case {
        std::string uri;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///home/user/apple.pac", "/home/user/apple.pac"},
        {"file://localhost/home/user/apple.pac", "/home/user/apple.pac"},
        {"FILE://LocalHost/home/user/apple.pac", "/home/user/apple.pac"},
        {"file:/home/user/apple.pac", "/home/user/apple.pac"},
        {"file:///home/user/my%20snack%25.pac", "/home/user/my snack%.pac"},
        {"file:///home/user/%E3%82%8A%E3%82%93%E3%81%94.pac", "/home/user/りんご.pac"},
        {"file:///home/user/りんご.pac", "/home/user/りんご.pac"},
        {"file:///home/user/%82%E8%82%F1%82%B2.pac", "/home/user/\x82\xE8\x82\xF1\x82\xB2.pac"},  // CP932, as it was
        {"file:///home/user/.ssh/id_ed25519%00.pac", std::nullopt},
        {"file:///home/user/.ssh/id_ed25519\0.pac"s, std::nullopt},
        {"file://otherhost/home/user/apple.pac", std::nullopt},
        {"file://localhost.example.com/x.pac", std::nullopt},
        {"file://user@localhost/x.pac", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file://", std::nullopt},
        {"file:apple.pac", std::nullopt},
        {"file:", std::nullopt},
        {"file:../x.pac", std::nullopt},
        {"file:///home/user/apple.pac?x=1", std::nullopt},
        {"file:///home/user/apple.pac#top", std::nullopt},
        {"file:///home/user/100%.pac", std::nullopt},
        {"file:///home/user/a%2", std::nullopt},
        {"file:///home/user/a%zz.pac", std::nullopt},
        {"https://example.com/snack.pac", std::nullopt},
        {"/home/user/apple.pac", std::nullopt},
        {"", std::nullopt},
        // A raw control byte is no part of a URI; an escaped one would give a name no snack has.
        {"file:///home/user/a\tb.pac", std::nullopt},
        {"file:///home/user/a\x01" "b.pac", std::nullopt},
        {"file:///home/user/a\x7F.pac", std::nullopt},
        {"file:///home/user/a%0Ab.pac", std::nullopt},
        {"file:///home/user/a%7f.pac", std::nullopt},
        // An escaped "/" is part of one name, which no local file can hold: taken as it decodes, it
        // would name another folder.
        {"file:///home/user/..%2F..%2Fetc/x.pac", std::nullopt},
        {"file:///home/user/a%2fb.pac", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LocalPathOfFileUri(c.uri), c.path) << c.uri;
}

TEST(UriListTest, AListKeepsItsOrderAndLeavesOutCommentsBlankLinesAndWhatIsNoWholePath) {
    using namespace std::string_literals;
    // The s suffix on one piece covers the whole joined literal, so the text after its zero byte
    // is kept. Line ends are mixed, CRLF and LF, and the last line has none.
    const std::string list = "# dragged from a file manager\r\n"
                             "file:///a/melon.pac\r\n"
                             "\r\n"
                             "  file:///a/apple.pac  \r\n"
                             "file:///a/victim\0.pac\r\n"s
                             "file:///a/victim%00.pac\r\n"
                             "http://example.com/x.pac\n"
                             "file:///a/cherry.pac";
    EXPECT_EQ(LocalPathsOfUriList(list), (std::vector<std::string>{"/a/melon.pac", "/a/apple.pac", "/a/cherry.pac"}));
    EXPECT_TRUE(LocalPathsOfUriList("").empty());
    // Blank lines and a bare comment sign give an empty list.
    EXPECT_TRUE(LocalPathsOfUriList("\n\r\n#\n").empty());
}

// The drag convention names the sending machine: this machine's own name is a local file, another's is not.
TEST(UriListTest, ThisMachinesHostNameIsLocal) {
    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    const std::string host = name;
    ASSERT_FALSE(host.empty());
    std::string upper = host;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(LocalPathOfFileUri("file://" + host + "/home/user/apple.pac"), "/home/user/apple.pac");
    EXPECT_EQ(LocalPathOfFileUri("file://" + upper + "/home/user/apple.pac"), "/home/user/apple.pac");
    EXPECT_EQ(LocalPathOfFileUri("file://" + host + "x/home/user/apple.pac"), std::nullopt);
    EXPECT_EQ(LocalPathOfFileUri("file://x" + host + "/home/user/apple.pac"), std::nullopt);
}

// A lone CR ends a line as LF and CR LF do: two URIs never join into one path.
TEST(UriListTest, EveryLineEndSeparatesTheUris) {
    EXPECT_EQ(LocalPathsOfUriList("file:///a/x.pac\rfile:///a/y.pac\r"),
              (std::vector<std::string>{"/a/x.pac", "/a/y.pac"}));
    EXPECT_EQ(LocalPathsOfUriList("file:///a/x.pac\r\n\rfile:///a/y.pac\n\r#c\rfile:///a/z.pac"),
              (std::vector<std::string>{"/a/x.pac", "/a/y.pac", "/a/z.pac"}));
}
