// Our thumbnailer under tumbler, the thumbnail service of Thunar: a private session bus, a private home whose
// data folder holds our thumbnailer entry and MIME types, and the thumbnails tumbler stores in its cache.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/PrivateSessionBus.h"
#include "../support/TempDir.h"
#include "data/SampleSnacks.h"
#include "platform/DesktopBridge.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kThumbnailerName = "org.freedesktop.thumbnails.Thumbnailer1";
constexpr const char* kThumbnailerPath = "/org/freedesktop/thumbnails/Thumbnailer1";
constexpr int kWaitMs = 60000;  // only a cap against a broken service; a queue takes well under a second

std::string FindTumblerd() {
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib/i386-linux-gnu",
                               "/usr/libexec", "/usr/lib"}) {
        const fs::path candidate = fs::path(folder) / "tumbler-1" / "tumblerd";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

// One thumbnail request as tumbler saw it.
struct Outcome {
    bool ready = false;
    bool finished = false;
    std::string error;
};

struct Waiter {
    guint handle = 0;
    Outcome outcome;
};

void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* parameters,
              gpointer data) {
    auto* waiter = static_cast<Waiter*>(data);
    guint32 handle = 0;
    g_variant_get_child(parameters, 0, "u", &handle);
    if (handle != waiter->handle) return;
    const std::string name = signal;
    if (name == "Ready") {
        waiter->outcome.ready = true;
    } else if (name == "Error") {
        const gchar* message = nullptr;
        g_variant_get_child(parameters, 3, "&s", &message);
        waiter->outcome.error = message ? message : "error";
    } else if (name == "Finished") {
        waiter->outcome.finished = true;
    }
}

// A private session bus with tumblerd on it, both living as long as the object. The bus itself finds no
// services to start, so that the only tumblerd is ours, run with the private home.
class TumblerSession {
public:
    explicit TumblerSession(const fs::path& home) {
        const std::string daemon = QStandardPaths::findExecutable("dbus-daemon").toStdString();
        const std::string tumblerd = FindTumblerd();
        if (daemon.empty() || tumblerd.empty()) {
            whyNot_ = daemon.empty() ? "dbus-daemon is not installed" : "tumbler is not installed";
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(name);
        QProcessEnvironment busEnv = env;
        busEnv.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "no services").string()));
        address_ = StartPrivateSessionBus(bus_, busEnv, daemon, home / "no services", kWaitMs, whyNot_);
        if (address_.empty()) return;
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection_) {
            whyNot_ = std::string("no connection to the bus: ") + (error ? error->message : "");
            g_clear_error(&error);
            return;
        }
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(address_));
        tumbler_.setProcessEnvironment(env);
        tumbler_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tumbler_.start(QString::fromStdString(tumblerd), {});
        if (!tumbler_.waitForStarted(kWaitMs) || !WaitForName()) whyNot_ = "tumblerd did not take its bus name";
    }
    ~TumblerSession() {
        if (connection_) g_object_unref(connection_);
        for (QProcess* p : {&tumbler_, &bus_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(kWaitMs)) p->kill();
            p->waitForFinished(kWaitMs);
        }
    }

    const std::string& WhyNot() const { return whyNot_; }

    // Asks tumbler for the "normal" (128 pixel) thumbnail of `file` of `type` and waits for its answer.
    Outcome Thumbnail(const fs::path& file, const std::string& type) {
        Waiter waiter;
        const guint subscription = g_dbus_connection_signal_subscribe(
            connection_, nullptr, kThumbnailerName, nullptr, kThumbnailerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            OnSignal, &waiter, nullptr);
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        const gchar* uris[] = {uri, nullptr};
        const gchar* types[] = {type.c_str(), nullptr};
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, kThumbnailerName, kThumbnailerPath, kThumbnailerName, "Queue",
            g_variant_new("(^as^asssu)", uris, types, "normal", "default", 0u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kWaitMs, nullptr, &error);
        g_free(uri);
        if (reply) {
            g_variant_get(reply, "(u)", &waiter.handle);
            g_variant_unref(reply);
            const gint64 cap = g_get_monotonic_time() + gint64{kWaitMs} * 1000;
            while (!waiter.outcome.finished && g_get_monotonic_time() < cap) g_main_context_iteration(nullptr, TRUE);
        } else {
            waiter.outcome.error = std::string("Queue failed: ") + (error ? error->message : "");
            g_clear_error(&error);
        }
        g_dbus_connection_signal_unsubscribe(connection_, subscription);
        return waiter.outcome;
    }

private:
    bool WaitForName() {
        const gint64 cap = g_get_monotonic_time() + gint64{kWaitMs} * 1000;
        while (g_get_monotonic_time() < cap && tumbler_.state() == QProcess::Running) {
            GVariant* reply = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", kThumbnailerName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kWaitMs,
                nullptr, nullptr);
            gboolean owned = FALSE;
            if (reply) {
                g_variant_get(reply, "(b)", &owned);
                g_variant_unref(reply);
            }
            if (owned) return true;
            g_usleep(50 * 1000);
        }
        return false;
    }

    std::string whyNot_;
    std::string address_;
    QProcess bus_;
    QProcess tumbler_;
    GDBusConnection* connection_ = nullptr;
};

// Where tumbler keeps the "normal" thumbnail of `file`: named by the MD5 of its URI.
fs::path CachedThumbnail(const fs::path& home, const fs::path& file) {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1);
    const fs::path cached = home / ".cache" / "thumbnails" / "normal" / (std::string(md5) + ".png");
    g_free(md5);
    g_free(uri);
    return cached;
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// An image set with one picture: data name, one offset pair at 516, the end offset, then the picture.
std::vector<std::uint8_t> ImageSet(int icon) {
    std::vector<std::uint8_t> bytes(516, 0);
    const auto pair = MakeSampleIconPair(icon);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(256, 1);
    put32(260, 516);
    put32(264, static_cast<std::uint32_t>(516 + pair.size()));
    bytes.insert(bytes.end(), pair.begin(), pair.end());
    return bytes;
}

}  // namespace

// Snacks and image sets get thumbnails in tumbler's cache, transparent where their mask says; a broken snack
// gets an error and no thumbnail.
TEST(TumblerTest, SnacksAndImageSetsGetThumbnailsThroughTumbler) {
    TempDir dir("hiyabo_tumbler");
    const fs::path home = dir.path() / "home";
    const fs::path data = home / ".local" / "share";
    fs::create_directories(data / "thumbnailers");
    fs::create_directories(data / "mime" / "packages");
    std::ofstream(data / "thumbnailers" / "hiyabo.thumbnailer")
        << platform::ThumbnailerEntry(fs::path(HIYABO_THUMBNAILER).parent_path().string());
    std::ofstream(data / "mime" / "packages" / "hiyabo.xml") << platform::MimePackageXml();
    QProcess mime;
    mime.start("update-mime-database", {QString::fromStdString((data / "mime").string())});
    mime.waitForFinished(kWaitMs);

    const fs::path files = home / "snacks";
    fs::create_directories(files);
    ASSERT_EQ(WriteSnackFile((files / "りんご.pac").string(), "りんご", OyatuHeader{}, 3), "");
    WriteBytes(files / "kuma.opf", ImageSet(3));
    WriteBytes(files / "broken.pac", std::vector<std::uint8_t>(2000, 'x'));

    TumblerSession session(home);
    if (!session.WhyNot().empty()) GTEST_SKIP() << "skipped: " << session.WhyNot();

    struct Case {
        const char* name;
        const char* type;
        bool good;
    };
    const Case cases[] = {{"りんご.pac", platform::kSnackType, true},
                          {"kuma.opf", platform::kImageSetType, true},
                          {"broken.pac", platform::kSnackType, false}};
    const auto pixels = SampleIconPixels(3);
    for (const Case& c : cases) {
        const fs::path file = files / c.name;
        const Outcome outcome = session.Thumbnail(file, c.type);
        EXPECT_TRUE(outcome.finished) << c.name;
        const fs::path cached = CachedThumbnail(home, file);
        if (!c.good) {
            EXPECT_FALSE(outcome.ready) << c.name;
            EXPECT_FALSE(fs::exists(cached)) << c.name;
            continue;
        }
        EXPECT_TRUE(outcome.ready) << c.name << ": " << outcome.error;
        EXPECT_EQ(outcome.error, "") << c.name;
        const QImage png = QImage(QString::fromStdString(cached.string())).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(png.size(), QSize(128, 128)) << c.name;
        // Each of the 16 x 16 picture's pixels is an 8 x 8 block: transparent exactly where the picture holds 255.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(qAlpha(png.pixel(x * 8 + 4, y * 8 + 4)), pixels[static_cast<std::size_t>(y * 16 + x)] == 255 ? 0 : 255)
                    << c.name << " " << x << "," << y;
    }
}
