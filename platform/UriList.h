// The file list of a drop (the "text/uri-list" a file manager or a browser hands over), read into local paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The local path a "file:" URI names, byte for byte (percent escapes decoded, so that a name that is not
// UTF-8 reaches the file system as it was): only "file:///path", "file://localhost/path", "file://<this
// machine's host name>/path" (hosts in any letter case) and "file:/path". Nothing for another host, a
// relative or empty path ("file:name", "file:"), a query or fragment, a broken escape, a control byte
// (NUL included) raw or escaped, or an escaped "/": a path is taken whole or not at all.
std::optional<std::string> LocalPathOfFileUri(std::string_view uri);

// The local paths of a URI list in its order: one URI a line (ended by LF, CR LF or CR), blanks around it ignored, "#"
// lines are comments; URIs that name no whole local path are left out.
std::vector<std::string> LocalPathsOfUriList(std::string_view list);

}  // namespace platform
