// Listing a folder on every system, whatever the length of its path. The C++ library of Windows
// lists no folder whose path is longer than the 260 characters of old Windows paths (and given the
// extended-length form \\?\ it lists the current folder instead), which a data folder deep in a
// profile reaches; so Windows lists through its own calls on that form. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

struct FolderEntry {
    std::filesystem::path name;  // the entry's own name, no folder
    bool regular_file = false;
};

// The entries of `folder` ("." and ".." left out), in no set order. A folder that is missing or
// cannot be read gives an empty list and sets `ec`.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder, std::error_code& ec);

// `p` in the form the system's file calls take whatever its length: on Windows an absolute path
// with the extended-length prefix and backslashes (already prefixed paths and relative ones are
// returned unchanged); on other systems `p` itself.
std::filesystem::path long_path_form(const std::filesystem::path& p);

}  // namespace platform
