// The commands of both archiver libraries over one archive: list, extract everything, check.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
int Unlha(void* window, const char* commandLine, char* output, unsigned int outputSize);
int UnlhaCheckArchive(const char* fileName, int mode);
int UnZip(void* window, const char* commandLine, char* output, unsigned int outputSize);
int UnZipCheckArchive(const char* fileName, int mode);
}

namespace fuzz {

enum class Archiver { Lha, Zip };

// Runs the listing, an extraction of "*.*" and both checks; a file written anywhere but the
// destination folder, or a temporary file left there, is a finding.
void RunArchiverCommands(Archiver which, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
