// Path policy of the server-side file routines: every path must lie below
// the configured data root after symbolic links are resolved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nvudr {

// The data root: NV_UDR_DATA_ROOT from the server's environment, else the
// "DataRoot" line of nvudr.conf next to the plugin module. Empty when none is
// configured (every request is refused then).
std::filesystem::path dataRoot();

// The canonical form of `raw` when it is an absolute path without ".."
// components whose resolved location is `root` or lies below it; nothing
// otherwise. The last component may be missing (a file to create), and so may
// a run of trailing components (folders to create).
std::optional<std::filesystem::path> confine(const std::string& raw,
                                             const std::filesystem::path& root);

// The operations; true when the item exists or the operation was done.
bool fileExists(const std::string& path);
bool fileCopy(const std::string& from, const std::string& to);
bool fileDelete(const std::string& path);
bool dirExists(const std::string& path);
bool dirMake(const std::string& path);
bool dirRemove(const std::string& path);

}  // namespace nvudr
