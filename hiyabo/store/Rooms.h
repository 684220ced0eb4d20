// The fridge's four rooms and moving snacks between them.
#pragma once

#include <array>
#include <string>
#include <vector>

// Names of the rooms in the room menu and in the reorganising window, by room number.
inline constexpr std::array<const char*, 4> kRoomMenuNames = {"冷蔵室", "野菜室", "チルドルーム", "冷凍庫"};
inline constexpr std::array<const char*, 4> kRoomMoveNames = {"冷蔵室", "野菜室", "チルドルーム", "冷凍室"};

inline constexpr const char* kSameRoomMessage = "同じ部屋の間でおやつの移動はできません";
inline constexpr const char* kNoMoveSelectionMessage = "移動するおやつを選んでください";

// OyatuDir + "/Room" + number.
std::string GetRoomDir(int number);
// The same for a fridge folder that is not (yet) the setting.
std::string GetRoomDir(const std::string& fridgeDir, int number);

// Makes room `number` the current room: CurrentRoomNumber and CurrentRoomDir = GetRoomDir(number). The
// room menu calls it only for an entry without the check mark, so that choosing the room shown keeps a
// CurrentRoomDir set by hand in the settings file.
void SelectCurrentRoom(int number);

// Moves the named snacks, each with its stored-date file when it has one, from `sourceDir` to `targetDir`
// (created when missing). A namesake in the target is replaced. Every file is copied beside its target,
// renamed in and only then deleted at the source, while the target still leads to that copy; failures are
// reported and the next snack goes on, except a failure of the whole target drive, which ends the move with
// one message. A target that is a link leading out of the target room is refused.
void MoveOyatuBetweenRooms(const std::string& sourceDir, const std::string& targetDir,
                           const std::vector<std::string>& fileNames);
