// dbus-daemon and dunst started for one test, with a menu program that answers dunst's context menu.
#include "DunstSession.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <fstream>
#include <xcb/xcb.h>

#include "tests/monitor/XvfbServer.h"
#include "tests/support/PrivateSessionBus.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 20000;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

DunstSession::DunstSession(const fs::path& folder) : folder_(folder) {
    const std::string daemon = QStandardPaths::findExecutable("dbus-daemon").toStdString();
    const std::string dunst = QStandardPaths::findExecutable("dunst").toStdString();
    if (daemon.empty() || dunst.empty() || QStandardPaths::findExecutable("dunstctl").isEmpty()) {
        whyNot_ = daemon.empty() ? "dbus-daemon is not installed" : "dunst is not installed";
        return;
    }
    xvfb_ = std::make_unique<XvfbServer>();
    if (!xvfb_->Running()) {
        whyNot_ = "Xvfb: " + xvfb_->WhyNot();
        return;
    }
    // The bus finds no services to start: the only notification server on it is ours.
    address_ = StartPrivateSessionBus(bus_, QProcessEnvironment::systemEnvironment(), daemon, folder_ / "no services",
                                      kWaitMs, whyNot_);
    if (address_.empty()) return;
    // The context menu hands the offered lines to the menu program and takes the line it prints.
    const fs::path menu = folder_ / "menu.sh";
    std::ofstream(menu) << "#!/bin/sh\ncat > '" << (folder_ / "menu.txt").string() << "'\ngrep -m1 -F -- \"$(cat '"
                        << (folder_ / "choice.txt").string() << "')\" '" << (folder_ / "menu.txt").string() << "'\n";
    fs::permissions(menu, fs::perms::owner_all);
    // Shown until the test closes them or chooses an action; never by their own timeout.
    // Drawn in a Japanese font, light, in the top right corner, as a desktop's notifications look.
    std::ofstream(folder_ / "dunstrc")
        << "[global]\ndmenu = " << menu.string()
        << "\nfont = IPAGothic 11\nwidth = 440\norigin = top-right\noffset = 16x16\nframe_width = 1\n"
           "frame_color = \"#9aa7b4\"\npadding = 12\nhorizontal_padding = 12\nicon_position = left\n"
           "show_indicators = no\nmin_icon_size = 48\nmax_icon_size = 48\nformat = \"<b>%s</b>\\n%b\"\n"
           "[urgency_low]\ntimeout = 0\n[urgency_normal]\ntimeout = 0\nbackground = \"#fbfbf8\"\n"
           "foreground = \"#202428\"\n[urgency_critical]\ntimeout = 0\n";
    dunst_.setProcessEnvironment(Environment());
    dunst_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dunst_.start(Q(dunst), {"-conf", Q((folder_ / "dunstrc").string())});
    if (!dunst_.waitForStarted(kWaitMs)) {
        whyNot_ = "dunst did not start";
        return;
    }
    // dunst takes the bus name once it is ready; dunstctl answers from then on.
    const QDeadlineTimer deadline(kWaitMs);
    while (Run({"count", "displayed"}).empty()) {
        if (deadline.hasExpired()) {
            whyNot_ = "dunst did not take the notification service's name";
            return;
        }
        QThread::msleep(50);
    }
}

DunstSession::~DunstSession() {
    for (QProcess* p : {&dunst_, &bus_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(kWaitMs)) p->kill();
        p->waitForFinished(kWaitMs);
    }
}

const std::string& DunstSession::Display() const {
    static const std::string none;
    return xvfb_ ? xvfb_->Display() : none;
}

QProcessEnvironment DunstSession::Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", Q(address_));
    env.insert("DISPLAY", Q(Display()));
    return env;
}

std::string DunstSession::Run(const QStringList& arguments) {
    QProcess ctl;
    ctl.setProcessEnvironment(Environment());
    ctl.start("dunstctl", arguments);
    if (!ctl.waitForFinished(kWaitMs) || ctl.exitCode() != 0) return "";
    return ctl.readAllStandardOutput().toStdString();
}

std::vector<ReceivedNotification> DunstSession::History() {
    std::vector<ReceivedNotification> received;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(Run({"history"})));
    const QJsonArray lists = doc.object().value("data").toArray();
    if (lists.isEmpty()) return received;
    const auto text = [](const QJsonObject& n, const char* key) {
        return n.value(key).toObject().value("data").toString().toStdString();
    };
    for (const QJsonValue& v : lists.at(0).toArray()) {
        const QJsonObject n = v.toObject();
        received.push_back({text(n, "appname"), text(n, "summary"), text(n, "body")});
    }
    return received;
}

int DunstSession::Displayed() {
    const std::string out = Run({"count", "displayed"});
    return out.empty() ? -1 : std::stoi(out);
}

bool DunstSession::WaitForDisplayed(int count) {
    const QDeadlineTimer deadline(kWaitMs);
    while (Displayed() != count) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

void DunstSession::Choose(const std::string& label) {
    std::ofstream(folder_ / "choice.txt") << label;
    Run({"context"});
}

void DunstSession::CloseAll() { Run({"close-all"}); }

QImage DunstSession::Shot() const {
    QImage shot;
    xcb_connection_t* c = xcb_connect(Display().c_str(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return shot;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                         screen->height_in_pixels, ~0u),
        nullptr);
    if (reply && reply->depth == 24) {
        // 24-bit pixels travel as 32-bit words, as QImage's RGB32 holds them.
        const QImage root(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                          screen->width_in_pixels * 4, QImage::Format_RGB32);
        // The notification is all that is drawn on the black root window.
        QRect drawn;
        for (int y = 0; y < root.height(); ++y)
            for (int x = 0; x < root.width(); ++x)
                if ((root.pixel(x, y) & 0xffffff) != 0) drawn |= QRect(x, y, 1, 1);
        if (!drawn.isEmpty()) shot = root.copy(drawn);
    }
    std::free(reply);
    xcb_disconnect(c);
    return shot;
}

std::string DunstSession::LastMenu() const {
    std::ifstream in(folder_ / "menu.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
}
