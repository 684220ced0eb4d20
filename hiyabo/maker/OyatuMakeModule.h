// The module OyatuMakeModule: making a long-text snack from the maker's inputs. The new snack is a
// copy of the template "ctempl.bin" with its title, counts and (with a chosen picture) icon pair
// patched; it is assembled beside its final name and renamed in, so a failure never leaves a
// half-made file and never damages a file of the same name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kOyatuMakeCaption = "長文おやつつく～る";
inline constexpr const char* kOyatuTextMissingMessage = "おやつのタイトルを入力してください";
inline constexpr const char* kLimitDateRangeMessage = "おやつの賞味期限は、1～65534日の値を設定してください";
inline constexpr const char* kLimitNumberRangeMessage = "おやつの個数は、1～65534日の値を設定してください";
inline constexpr const char* kMoveMadeOyatuQuestion = "作製したおやつを冷蔵庫に移しますか";
inline constexpr const char* kSaveOyatuDialogTitle = "保存するおやつファイル名の選択";
inline constexpr const char* kTemplateMissingMessage = "おやつのひな形ファイルが読めません";
inline constexpr const char* kPictureMissingMessage = "画像ファイルから選んだ画像を読めません";
inline constexpr const char* kMakeFailedMessage = "おやつファイルを作製できませんでした";

// Period and servings: 1 .. 65534, or this value for "no period" / "unlimited".
inline constexpr std::int32_t kUnlimitedMakerValue = 65535;

// A typed number rounded to a whole number, a half to the even neighbour ("2.5" -> 2, "3.5" -> 4);
// blanks around it are allowed. Nothing when the text is not a number.
std::optional<double> ParseMakerNumber(const std::string& text);

// The title bytes the snack will hold: the text's CP932 bytes cut to 255 at a character boundary,
// given back as text (what the confirmation shows).
std::string CutOyatuTitle(const std::string& text);

// What the input window holds when "おやつ作製" is pressed. Text uses CR LF for line breaks.
struct OyatuMakeInput {
    std::string Text;
    std::string LimitDateText;
    bool UnlimitDate = false;
    std::string LimitNumberText;
    bool UnlimitNumber = false;
    std::int16_t PictureNumber = 0;  // 1 .. 12, 0 = the template's icon
};

// The checks of "おやつ作製" (empty text, period, servings; each refused with its message before
// anything is written), then MakeLongTextOyatu. Nothing when refused, otherwise its result.
std::optional<std::int16_t> MakeOyatuFromInput(const OyatuMakeInput& input, void* ownerWindow);

// Shows the confirmation centred on `ownerWindow`, asks for the file name, writes the snack and offers
// to move it into the current room (TransferOyatu). Returns 6 when the snack was saved and the user
// agreed to move it, otherwise 7. A missing template or picture, or a failed write, is reported with a
// message naming the file, and gives 7.
std::int16_t MakeLongTextOyatu(const std::string& text, std::int32_t period, std::int32_t servings,
                               std::int16_t pictureNumber, void* ownerWindow);

// The template snack: program directory + "/ctempl.bin".
std::string OyatuTemplatePath();
