// A private session bus with dunst (a real notification server) on a private Xvfb display, for the tests of the
// reminders' notifications. dunst keeps what it received (History) and offers a notification's actions through
// its context menu, which runs our menu program: it picks the action the test chose (Choose).
#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class XvfbServer;

struct ReceivedNotification {
    std::string AppName;
    std::string Summary;
    std::string Body;
};

class DunstSession {
public:
    explicit DunstSession(const std::filesystem::path& folder);
    ~DunstSession();

    const std::string& WhyNot() const { return whyNot_; }  // "" when it runs
    const std::string& BusAddress() const { return address_; }
    const std::string& Display() const;
    // The environment of a program that talks to this session.
    QProcessEnvironment Environment() const;

    // What dunst received and has closed since, the newest first.
    std::vector<ReceivedNotification> History();
    // How many notifications dunst shows now.
    int Displayed();
    // Waits until dunst shows `count` notifications; false when it did not within the wait.
    bool WaitForDisplayed(int count);
    // Chooses the action labelled `label` of the notification shown, as a user does in its menu.
    void Choose(const std::string& label);
    // Closes every notification shown, as a user does, so that they go into the history.
    void CloseAll();
    // The notification as the display shows it, cut out of the screen; null when nothing is shown.
    QImage Shot() const;
    // The labels the last menu offered, one a line.
    std::string LastMenu() const;

private:
    std::string Run(const QStringList& arguments);

    std::filesystem::path folder_;
    std::unique_ptr<XvfbServer> xvfb_;
    QProcess bus_;
    QProcess dunst_;
    std::string address_;
    std::string whyNot_;
};
