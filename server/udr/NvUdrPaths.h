// Path policy of the server-side file routines: every path must be an
// absolute path below the configured data root, without "..", and is reached
// component by component from a descriptor of the root with no symbolic link
// followed (openat with O_NOFOLLOW), so a folder swapped for a link between a
// check and its use can never lead outside the root. Links inside the root
// are refused, not followed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace nvudr {

// The data root: NV_UDR_DATA_ROOT from the server's environment, else the
// "DataRoot" line of nvudr.conf next to the plugin module. Empty when none is
// configured (every request is refused then).
std::filesystem::path dataRoot();

// The operations; true when the item exists or the operation was done.
bool fileExists(const std::string& path);
bool fileCopy(const std::string& from, const std::string& to);
bool fileDelete(const std::string& path);
bool dirExists(const std::string& path);
bool dirMake(const std::string& path);
bool dirRemove(const std::string& path);

// Reads a regular file below the data root, handing its bytes to `sink` in
// pieces; false when the file cannot be read or `sink` answers false.
bool fileRead(const std::string& path, const std::function<bool(const char*, std::size_t)>& sink);
// Writes a file below the data root from the pieces `source` hands out (it
// fills the buffer and answers the count, 0 at the end, -1 on failure). The
// bytes go to a temporary file renamed over the target when complete, so a
// failed write never leaves a partial file under the target's name.
bool fileWrite(const std::string& path, const std::function<long(char*, std::size_t)>& source);

}  // namespace nvudr
