// Making long-text snacks: input checks, the confirmation, the template copy with its patches, the move.
#include "OyatuMakeModule.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "common/BitmapFile.h"
#include "common/Dialogs.h"
#include "common/FileRelatedLibrary.h"
#include "common/OpfImageSet.h"
#include "hiyabo/snacks/OyatuFile.h"
#include "hiyabo/store/Oyatuload.h"
#include "hiyabo/store/Startup.h"
#include "hiyabo/store/Transfer.h"
#include "platform/Cp932.h"
#include "platform/ProgramInfo.h"
#include "platform/SafeFile.h"

namespace {

constexpr const char* kOyatuFileFilter = "おやつファイル\0*.pac";
constexpr std::size_t kOyatuFileFilterSize = sizeof("おやつファイル\0*.pac") - 1;

// The period or servings of a box: 65535 when its check box is ticked, else the typed number in range.
std::optional<std::int32_t> MakerValue(const std::string& text, bool unlimited) {
    if (unlimited) return kUnlimitedMakerValue;
    const std::optional<double> n = ParseMakerNumber(text);
    if (!n || *n < 1 || *n > 65534) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

// Where the picture of `pictureNumber` lies in the current image set, or -1.
std::int32_t PictureOffset(std::int16_t pictureNumber) {
    return GetOpfImageOffset(AppSettings.OyatuPictureFile, pictureNumber);
}

// Patches the copy of the template at `temp`: title, icon pair, counts. "" or what failed.
std::string PatchTemplateCopy(const std::string& temp, const std::string& title, std::int32_t period,
                              std::int32_t servings, std::int16_t pictureNumber) {
    if (std::string why = WriteOyatuTitle(temp, title); !why.empty()) return why;
    if (pictureNumber != 0) {
        const std::string& set = AppSettings.OyatuPictureFile;
        const std::int32_t o = PictureOffset(pictureNumber);
        if (o < 0) return kPictureMissingMessage + std::string(": ") + set;
        const std::int32_t f = GetBitmapFileSize(set, o);
        // The bitmap copy says what failed in English: the user hears which file is at fault instead.
        auto copyPicture = [&](std::int32_t from, std::int32_t to) -> std::string {
            if (CopyBitmapFile(set, from, temp, to).empty()) return "";
            if (f <= 0 || GetBitmapFileSize(set, from) <= 0) return kPictureMissingMessage + std::string(": ") + set;
            return "画像を書き込めません: " + temp;  // the safe copy names the new snack instead
        };
        if (std::string why = copyPicture(o, kOyatuIconOffset); !why.empty()) return why;
        if (std::string why = copyPicture(o + f, kOyatuIconOffset + f); !why.empty()) return why;
    }
    OyatuHeader header = ReadOyatuHeader(temp);
    header.LimitDays = EncodeMakerValue(period);
    header.NumbersLeft = EncodeMakerValue(servings);
    return WriteOyatuHeader(temp, header);
}

}  // namespace

std::optional<double> ParseMakerNumber(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    std::string_view number(text.data() + first, last - first + 1);
    if (number.front() == '+') number.remove_prefix(1);
    // Only digits, one point and a sign: from_chars ignores the locale and takes no hexadecimal here.
    if (number.empty() || number.find_first_not_of("0123456789.-") != std::string_view::npos) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::fixed);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
    return std::nearbyint(value);  // the default rounding mode sends halves to the even neighbour
}

std::string CutOyatuTitle(const std::string& text) {
    const platform::Cp932Cut cut =
        platform::CutCp932(platform::ToCp932(text), static_cast<std::size_t>(kOyatuTitleMaxBytes));
    return platform::FromCp932(cut.bytes);
}

std::string OyatuTemplatePath() { return platform::ProgramDirectory() + "/ctempl.bin"; }

std::optional<std::int16_t> MakeOyatuFromInput(const OyatuMakeInput& input, void* ownerWindow) {
    if (input.Text.empty()) {
        ShowMessage(kOyatuTextMissingMessage, kAppTitle);
        return std::nullopt;
    }
    const std::optional<std::int32_t> period = MakerValue(input.LimitDateText, input.UnlimitDate);
    if (!period) {
        ShowMessage(kLimitDateRangeMessage, kAppTitle, MsgIcon::Exclamation);
        return std::nullopt;
    }
    const std::optional<std::int32_t> servings = MakerValue(input.LimitNumberText, input.UnlimitNumber);
    if (!servings) {
        ShowMessage(kLimitNumberRangeMessage, kAppTitle, MsgIcon::Exclamation);
        return std::nullopt;
    }
    return MakeLongTextOyatu(input.Text, *period, *servings, input.PictureNumber, ownerWindow);
}

std::int16_t MakeLongTextOyatu(const std::string& text, std::int32_t period, std::int32_t servings,
                               std::int16_t pictureNumber, void* ownerWindow) {
    const std::string title = CutOyatuTitle(text);
    const std::string templ = OyatuTemplatePath();
    // Both sources are checked before anything is shown, so the user is never asked for a name in vain.
    if (GetBitmapFileSize(templ, kOyatuIconOffset) <= 0) {
        ShowMessage(kTemplateMissingMessage + std::string(": ") + templ, kAppTitle, MsgIcon::Exclamation);
        return IDNO;
    }
    OyatuMakeConfirmRequest confirm;
    confirm.Title = title;
    confirm.LimitDate = period == kUnlimitedMakerValue ? "無期限" : std::to_string(period) + "日";
    confirm.LimitNumber = servings == kUnlimitedMakerValue ? "無制限" : std::to_string(servings) + "個";
    confirm.Owner = ownerWindow;
    if (pictureNumber != 0) {
        confirm.PicturePath = AppSettings.OyatuPictureFile;
        confirm.PictureOffset = PictureOffset(pictureNumber);
        if (confirm.PictureOffset < 0) {
            ShowMessage(kPictureMissingMessage + std::string(": ") + AppSettings.OyatuPictureFile, kAppTitle,
                        MsgIcon::Exclamation);
            return IDNO;
        }
    } else {
        confirm.PicturePath = templ;
        confirm.PictureOffset = kOyatuIconOffset;
    }
    const int answer = CurrentDialogs().ShowOyatuMakeConfirm(confirm);
    if (answer != IDYES) return static_cast<std::int16_t>(answer);

    std::string path = ShowSaveFileDialog(nullptr, std::string(kOyatuFileFilter, kOyatuFileFilterSize), ".",
                                          kSaveOyatuDialogTitle);
    if (path.empty()) return IDNO;
    if (GetExtension(path).empty()) path += ".pac";

    const std::string why = platform::CopyFileSafely(templ, path, [&](const std::string& temp) {
        return PatchTemplateCopy(temp, title, period, servings, pictureNumber);
    });
    if (!why.empty()) {
        ShowMessage(kMakeFailedMessage + std::string(": ") + path + "\r\n" + why, kAppTitle, MsgIcon::Exclamation);
        return IDNO;
    }

    const int move = ShowMessage(kMoveMadeOyatuQuestion, kOyatuMakeCaption, MsgIcon::None, MsgButtons::YesNo);
    if (move == IDYES) TransferOyatu(path, AppSettings.CurrentRoomDir, true, true, "", false, true);
    return static_cast<std::int16_t>(move);
}
