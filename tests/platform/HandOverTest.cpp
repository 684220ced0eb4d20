// The hand-over of a request to the running instance: words arrive whole and in order, a request that is
// no request of ours is dropped, and nobody listening is told.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "platform/HandOver.h"
#include "tests/support/TempDir.h"

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "handover_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Turns the event loop until `done` or two seconds have passed.
template <class Done>
void TurnUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(HandOver, WordsArriveWholeAndInOrderThroughASocketOfTheUsersAlone) {
    App();
    TempDir dir("hiyabo_handover");
    std::vector<std::vector<std::string>> requests;
    platform::HandOverServer server("hiyabo", [&](const std::vector<std::string>& w) { requests.push_back(w); },
                                    dir.path().string());
    ASSERT_TRUE(server.Listening());
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "hiyabo.handover").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    const std::vector<std::string> words{"--store", "お せんべい.pac", "", std::string(70000, 'a') + ".pac"};
    auto handed = std::async(std::launch::async, [&] { return platform::HandOverToRunning("hiyabo", words, dir.path().string()); });
    TurnUntil([&] { return !requests.empty(); });
    EXPECT_TRUE(handed.get());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], words);

    // A length beyond any request of ours ends the connection unanswered; the server goes on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (dir.path() / "hiyabo.handover").c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const char huge[] = {'\xff', '\xff', '\xff', '\x7f', 'x'};
    ASSERT_EQ(::write(fd, huge, sizeof huge), static_cast<ssize_t>(sizeof huge));
    char answer = 0;
    auto read = std::async(std::launch::async, [&] { return ::read(fd, &answer, 1); });
    TurnUntil([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_EQ(read.get(), 0);
    ::close(fd);
    EXPECT_EQ(requests.size(), 1u);

    auto again = std::async(std::launch::async, [&] { return platform::HandOverToRunning("hiyabo", {"--open"}, dir.path().string()); });
    TurnUntil([&] { return requests.size() == 2; });
    EXPECT_TRUE(again.get());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], std::vector<std::string>{"--open"});
}

TEST(HandOver, WithoutARunningInstanceNothingIsHanded) {
    TempDir dir("hiyabo_handover");
    EXPECT_FALSE(platform::HandOverToRunning("hiyabo", {"--open"}, dir.path().string()));
}
