// A private D-Bus session bus for one test: dbus-daemon started with no services to start, so that the
// only service on it is the one the test runs itself.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>

// Starts `bus` as that daemon (`daemon` is its program) with `env`, its service folder `noServices` made
// empty. Gives the bus's address, or "" with `whyNot` set.
inline std::string StartPrivateSessionBus(QProcess& bus, QProcessEnvironment env, const std::string& daemon,
                                          const std::filesystem::path& noServices, int waitMs, std::string& whyNot) {
    std::filesystem::create_directories(noServices);
    env.insert("XDG_DATA_DIRS", QString::fromStdString(noServices.string()));
    bus.setProcessEnvironment(env);
    bus.start(QString::fromStdString(daemon), {"--session", "--nofork", "--nosyslog", "--print-address"});
    if (!bus.waitForStarted(waitMs)) {
        whyNot = "dbus-daemon did not start";
        return "";
    }
    std::string address;
    while (address.empty() && bus.waitForReadyRead(waitMs)) address = bus.readLine().trimmed().toStdString();
    if (address.empty()) whyNot = "dbus-daemon gave no address";
    return address;
}
