// The options dialog's logic: what it shows on opening, and the checks and changes of its OK command.
#pragma once

#include <string>
#include <vector>

#include "Oyatuload.h"
#include "PostPetSearch.h"

inline constexpr const char* kOptionsCaption = "オプションの設定";
inline constexpr const char* kPostPetDirBrowseTitle = "ポストペットのインストールされているディレクトリの選択";
inline constexpr const char* kOyatuDirBrowseTitle = "おやつファイルを保存するディレクトリの選択";
inline constexpr const char* kNoPostPetProgramMessage = "ポストペットプログラムが見当たりません";
inline constexpr const char* kOyatuDirCreateFailedMessage = "おやつディレクトリの作成に失敗しました";

// One image set of the drop-down list: its full path and the name shown for it (its data name).
struct OpfFileEntry {
    std::string Path;
    std::string Name;
    bool operator==(const OpfFileEntry&) const = default;
};

// What the dialog shows, and what the user leaves in it.
struct OptionsFormState {
    std::string PostPetDirText;
    std::string OyatuDirText;
    bool CheckCopyFromRef = false;
    bool CheckCopyFromShelf = false;
    bool CheckAutoExtractOyatu = false;
    bool CheckRemindSpoiling = false;    // the reminders of snacks that spoil soon (Reminders.Enabled)
    std::vector<OpfFileEntry> OpfFiles;  // entry i of the drop-down list is OpfFiles[i]
    int OpfFileListIndex = -1;           // the selected entry; -1 for none
    std::vector<PostPetInstall> FoundPostPets;  // what a first start found, to choose from
    int FoundPostPetIndex = -1;                 // the one PostPetDirText names; -1 for none
};

// The image sets ("*.opf", any letter case) of `programDir` in directory listing order, with their data names.
std::vector<OpfFileEntry> ListOpfFiles(const std::string& programDir);

// Index of the last entry whose path equals `path` exactly; -1 when none does.
int FindOpfFile(const std::vector<OpfFileEntry>& files, const std::string& path);

// The dialog's opening state: folders and options from `settings`, the image sets of `programDir` (and, for an
// installed program, those of the user's files folder after them), and the PostPets `found` to choose from.
OptionsFormState LoadOptionsForm(const HiyaboSettings& settings, const std::string& programDir,
                                 const std::vector<PostPetInstall>& found = {});

// Index of the first find whose folder is `postPetDir`; -1 when none is.
int FindPostPetInstall(const std::vector<PostPetInstall>& found, const std::string& postPetDir);

// The name of the first file "postpet*.exe" (any letter case) in `dir`, in directory listing order; "" when none.
std::string FindPostPetProgram(const std::string& dir);

// Points the settings at the PostPet `program` in `postPetDir`: PostPetDir, PostPetExe and the shelf
// PostPetOyatuDir, PostPet's own folder "おやつ".
void SetPostPetFolder(HiyaboSettings& settings, const std::string& postPetDir, const std::string& program);

// The OK command short of saving: finds the PostPet program, creates the fridge (after asking) and its four
// rooms, and only when all of that succeeded writes the new values into `settings` (and the reminders' choice
// into Reminders) and returns true. On a
// failure the user has been told, `settings` is unchanged and the result is false.
bool ApplyOptions(const OptionsFormState& state, HiyaboSettings& settings);
