// The string table, kept in code: the messages and the built-in catalogue of runtimes.
#include "RanvetStrings.h"

#include <array>

namespace ranvet {
namespace {

// Keeps the checker's texts in one fixed table and builds the launch error messages around file
// names. Lookups by id go through LoadRanvetString, while the message functions join their
// arguments into fixed sentences without consulting the table. Line breaks inside the texts are CR
// LF pairs.
struct StringResource {
    int id;
    const char* text;
};

// The groups 11-19, 31-39 and 51-59 line up by last digit as file list, display name and download
// page: 13, 33 and 53 all belong to Visual Basic 6.0. The array size must match the list, since a
// shorter list would leave entries with id 0 and a null text.
constexpr std::array<StringResource, 30> kStrings = {{
    {1, "【警告】\r\n\r\nこのアプリケーション (Rantora) は、チェックしたランタイムが\r\n"
        "システムに確実にインストールされていることを保証しません。\r\n\r\n詳しくはヘルプをご参照ください。"},
    {2, "ダウンロードするランタイムを選択してください"},
    {3, "情報を見るランタイムを選択してください"},
    {11, "Vb4Jp32.dll, Vb40032.dll"},
    {12, "Msvbvm50.dll, Vb5jp.dll"},
    {13, "Msvbvm60.dll, Vb6jp.dll, Oleaut32.dll"},
    {14, "Mfc40.dll, Msvcrt40.dll, Ctl3d32.dll, Olepro32.dll"},
    {15, "Mfc42.dll, Msvcrt.dll"},
    {16, "Vcl35.bpl, Vcl35.jpn, Cp3240mt.dll, Borlndmm.dll"},
    {17, "Vcl40.bpl, Vcl40.jpn, Vclx40.bpl, Vclx40.jpn, Cp3245mt.dll, Borlndmm.dll"},
    {18, "Unlha32.dll"},
    {19, "Unzip32.dll"},
    {31, "Visual Basic 4.0J ランタイム"},
    {32, "Visual Basic 5.0J ランタイム"},
    {33, "Visual Basic 6.0J ランタイム"},
    {34, "MFC 4.0 (Visual C++ 4.0)"},
    {35, "MFC 4.2 (Visual C++ 5.0 & 6.0) ランタイム"},
    {36, "C++ Builder 3.0 ランタイム"},
    {37, "C++ Builder 4.0 ランタイム"},
    {38, "Unlha32.dll"},
    {39, "Unzip32.dll"},
    {51, "https://www.microsoft.com/ja-jp/download/"},
    {52, "https://www.microsoft.com/ja-jp/download/"},
    {53, "https://www.microsoft.com/ja-jp/download/"},
    {54, "https://www.microsoft.com/ja-jp/download/"},
    {55, "https://www.microsoft.com/ja-jp/download/"},
    {56, "https://www.embarcadero.com/jp/"},
    {57, "https://www.embarcadero.com/jp/"},
    {58, "https://www.madobe.net/archiver/lib/unlha32.html"},
    {59, "http://www.csdinc.co.jp/archiver/lib/unzip32.html"},
}};

}  // namespace

// Scans from the top and returns the first match, so a second entry with the same id would never
// be reached.
std::string LoadRanvetString(int id) {
    for (const auto& s : kStrings) {
        if (s.id == id) return s.text;
    }
    return "";
}

// The second sentence says the next installer will not start, so the text suits only a launch that
// is given up.
std::string CopySourceMissingMessage(const std::string& source) {
    return "「" + source + "」が見つかりません。\r\n次のインストールプログラムは起動しません。";
}

std::string CopyFailedMessage(const std::string& source, const std::string& target) {
    return "「" + source + "」を「" + target + "」へコピーできませんでした。\r\n次のインストールプログラムは起動しません。";
}

std::string LaunchFailedMessage(const std::string& target) { return "「" + target + "」を開けませんでした。"; }

}  // namespace ranvet
