// The checker's INI file: every value it reads, the file lists, the launch line and what the launch
// would open (recorded, never started).
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/Cp932.h"
#include "ranvet/CheckerApp.h"
#include "ranvet/RuntimeTable.h"
#include "ranvet/ShellOpen.h"

namespace {

void CheckText(const std::string& text) {
    // Counted in CP932 bytes; text without a CP932 form may instead be cut at 255 UTF-8 bytes.
    bool lossy = false;
    const std::string ansi = platform::ToCp932(text, &lossy);
    if (!lossy && ansi.size() > ranvet::kMaxIniBytes) fuzz::Fail("a value longer than the 255-byte buffer");
    // A text that loses characters in CP932 fails only when both forms pass the limit: 300 UTF-8
    // bytes that convert to 200 CP932 bytes are accepted.
    if (lossy && ansi.size() > ranvet::kMaxIniBytes && text.size() > ranvet::kMaxIniBytes)
        fuzz::Fail("a value longer than 255 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Runs once per process, on the first input. The prefix replaces whatever the environment
    // held, and the shell put in place answers true without opening anything.
    static const bool ready = [] {
        setenv("WINEPREFIX", (fuzz::ScratchDir() + "/prefix").c_str(), 1);
        ranvet::SetShellForTesting([](const ranvet::ShellRequest&) { return true; });
        return true;
    }();
    (void)ready;
    const std::string ini = fuzz::WriteScratch("ranvet.INI", data, size);
    const int count = ranvet::ReadIniInt(ini, ranvet::kIniSection, "NumbersOfDlls", 0);
    (void)ranvet::ReadIniInt(ini, ranvet::kIniSection, "SilentMode", 0);
    CheckText(ranvet::ReadIniText(ini, ranvet::kIniSection, "AppName", "アプリケーション"));
    // The count comes straight from the input, so it may be negative or huge; the table size caps
    // the loop, and keys start at 1.
    for (int i = 1; i <= count && i <= static_cast<int>(ranvet::kMaxRuntimes); ++i) {
        const std::string key = std::to_string(i);
        CheckText(ranvet::ReadIniText(ini, "Runtimes", key, ""));
        CheckText(ranvet::ReadIniText(ini, "Urls", key, ""));
        const std::string files = ranvet::ReadIniText(ini, "Dlls", key, "");
        CheckText(files);
        const auto names = ranvet::SplitDllList(files);
        // Even an empty value must split into at least one name, so an empty result fails as well
        // as one above the limit.
        if (names.empty() || names.size() > ranvet::kMaxFilesPerRuntime) fuzz::Fail("a file list of a wrong length");
        for (const auto& name : names) {
            if (name != ranvet::TrimBlanks(name)) fuzz::Fail("a file name with blanks at its ends");
        }
    }
    const std::string link = ranvet::ReadIniText(ini, ranvet::kIniSection, "ExecuteLink", "");
    CheckText(link);
    const auto [source, target] = ranvet::SplitExecuteLink(link);
    // Without a comma the source must be empty and the target must be the link unchanged, blanks
    // included.
    if (link.find(',') == std::string::npos && (!source.empty() || target != link))
        fuzz::Fail("a launch line without a comma that names a copy");
    if (!target.empty()) {
        const ranvet::ShellRequest request = ranvet::MakeShellRequest(target);
        // Only a request of the Desktop kind may lack a working directory; the other kinds must
        // carry one, and their target must not be an address.
        if (request.Kind != ranvet::ShellKind::Desktop && request.WorkingDirectory.empty())
            fuzz::Fail("a program without the checker's folder");
        if (request.Kind != ranvet::ShellKind::Desktop && ranvet::IsAddress(target))
            fuzz::Fail("an address started as a program");
    }
    return 0;
}
