// The checker's string resources by id, and the window texts it uses.
#pragma once

#include <string>

namespace ranvet {

// The string of resource `id` (1-3, 11-19, 31-39, 51-59); "" for any other id.
std::string LoadRanvetString(int id);

inline constexpr int kStringWarning = 1;
inline constexpr int kStringSelectDownload = 2;
inline constexpr int kStringSelectDetails = 3;

inline constexpr const char* kMainCaption = "Rantora 1.40";
inline constexpr const char* kCheckCaption = "ランタイムのチェック";
inline constexpr const char* kContinueText = "継続";
inline constexpr const char* kQuitText = "終了";
inline constexpr const char* kInstalledText = "インストール済み";
inline constexpr const char* kNotInstalledText = "未インストール";
inline constexpr const char* kMissingRuntimeText = "の実行に必要なランタイムがインストールされていません\r\nインストールを中止します";
inline constexpr const char* kDefaultAppName = "アプリケーション";
inline constexpr const char* kVersionCaption = "DLLバージョン情報";

// The messages of a launch that did not happen, naming the files as the INI file names them.
std::string CopySourceMissingMessage(const std::string& source);
std::string CopyFailedMessage(const std::string& source, const std::string& target);
std::string LaunchFailedMessage(const std::string& target);

}  // namespace ranvet
