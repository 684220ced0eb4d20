// Shared by the fuzz harnesses: a scratch folder per process and files written into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A folder of this process under the system's temporary folder, made on first use, removed at exit.
const std::string& ScratchDir();

// Empties `folder` (made when missing) and returns it ending in "/".
std::string FreshFolder(const std::string& name);

// Writes the bytes to `name` inside the scratch folder and returns the full path.
std::string WriteScratch(const std::string& name, const std::uint8_t* data, std::size_t size);

std::vector<std::uint8_t> ReadAll(const std::string& path);

// Names of the regular files and folders directly inside `folder`, sorted.
std::vector<std::string> Listing(const std::string& folder);

// Ends the run as a finding (libFuzzer keeps the input) with a reason on stderr.
[[noreturn]] void Fail(const std::string& why);

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
