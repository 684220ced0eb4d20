// Builders of unusual archives for the archiver tests.
#include "ArchiveCraft.h"

#include "LhaWriter.h"

#include <zlib.h>

#include <sstream>

namespace arctest {
namespace {

// Writes the low byte first, as the LHA and ZIP headers need: 0x5A8F becomes 8F 5A. Bits above the
// sixteenth are dropped silently.
void Put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low byte first as well: 0x04034b50 comes out as 50 4B 03 04, which begins with the letters "PK".
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// The fixed fields take 24 bytes and the size byte leaves out the first two, so a name of n bytes
// gives 22 + n. That must fit in one byte, which limits rawName to 233 bytes. No end-of-archive
// byte is appended; a caller that needs one adds it after the last member.
std::vector<std::uint8_t> Level0Member(const std::string& rawName, const std::vector<std::uint8_t>& data,
                                       long long claimedSize) {
    std::vector<std::uint8_t> h;
    h.push_back(0);  // header size, below
    h.push_back(0);  // checksum, below
    for (char c : std::string("-lh0-")) h.push_back(static_cast<std::uint8_t>(c));
    // The packed size stays true even when claimedSize is given, so a reader can still find where
    // the member's data ends.
    Put32(h, static_cast<std::uint32_t>(data.size()));
    Put32(h, static_cast<std::uint32_t>(claimedSize >= 0 ? claimedSize : static_cast<long long>(data.size())));
    Put32(h, 0x5A8F6000);  // 2025-04-15 12:00 in MS-DOS form
    h.push_back(0x20);
    h.push_back(0);  // level 0
    h.push_back(static_cast<std::uint8_t>(rawName.size()));
    for (char c : rawName) h.push_back(static_cast<std::uint8_t>(c));
    // Computed from the real data, whatever claimedSize says.
    Put16(h, arc::Crc16(data));
    // For "x.pac" the header is 29 bytes long, so 27 is stored here.
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    unsigned sum = 0;
    // Starts after the size and checksum bytes, and must run before the data is appended, since
    // the sum covers header bytes alone.
    for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
    h[1] = static_cast<std::uint8_t>(sum);
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

// One pass fills two buffers: local headers with data go to out, directory entries to central,
// which is appended once all members are written.
std::vector<std::uint8_t> MakeZip(const std::vector<ZipItem>& items) {
    std::vector<std::uint8_t> out, central;
    for (const ZipItem& it : items) {
        // Taken before the local header is written, because the directory entry must point at that
        // header's first byte.
        auto offset = static_cast<std::uint32_t>(out.size());
        auto crc = static_cast<std::uint32_t>(crc32(0, it.data.data(), static_cast<uInt>(it.data.size())));
        auto size = static_cast<std::uint32_t>(it.data.size());
        unsigned flags = it.utf8Flag ? 0x0800u : 0u;
        // This run of fields is the same in both kinds of header, so sharing it keeps them in
        // agreement.
        auto common = [&](std::vector<std::uint8_t>& b) {
            Put16(b, 20);     // version needed
            Put16(b, flags);
            Put16(b, 0);      // stored
            Put16(b, 0x6000); // time
            Put16(b, 0x5A8F); // date
            Put32(b, crc);
            // Stored data is not packed, so the packed and original sizes are equal.
            Put32(b, size);
            Put32(b, size);
            Put16(b, static_cast<unsigned>(it.rawName.size()));
            Put16(b, 0);      // extra length
        };
        Put32(out, 0x04034b50);
        common(out);
        out.insert(out.end(), it.rawName.begin(), it.rawName.end());
        out.insert(out.end(), it.data.begin(), it.data.end());

        Put32(central, 0x02014b50);
        Put16(central, 20);  // version made by (MS-DOS)
        common(central);
        Put16(central, 0);   // comment length
        Put16(central, 0);   // disk
        Put16(central, 0);   // internal attributes
        Put32(central, 0x20);
        Put32(central, offset);
        central.insert(central.end(), it.rawName.begin(), it.rawName.end());
    }
    // Must be read before central is appended, while out still ends where the directory will
    // begin.
    auto cdOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(items.size()));
    Put16(out, static_cast<unsigned>(items.size()));
    Put32(out, static_cast<std::uint32_t>(central.size()));
    Put32(out, cdOffset);
    Put16(out, 0);
    return out;
}

// Empty lines in the middle are kept, but a final line end adds none: "a\r\n\r\nb\n" gives "a", ""
// and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Reads n words and keeps the last, so n = 2 on "10 20 30" gives "20". With n below 1 nothing is
// read and the result is "".
std::string Word(const std::string& line, int n) {
    std::istringstream in(line);
    std::string w;
    for (int i = 0; i < n; ++i)
        if (!(in >> w)) return "";
    return w;
}

}  // namespace arctest
