#include "NvUdrPaths.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace nvudr {

namespace {

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

fs::path moduleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) == 0 || !info.dli_fname) return {};
  return fs::path(info.dli_fname).parent_path();
}

// True when `p` is `root` or below it (both canonical).
bool within(const fs::path& p, const fs::path& root) {
  auto r = root.begin();
  auto i = p.begin();
  for (; r != root.end(); ++r, ++i) {
    if (r->empty()) continue;  // trailing separator of the root
    if (i == p.end() || *i != *r) return false;
  }
  return true;
}

fs::path canonicalRoot() {
  const fs::path root = dataRoot();
  if (root.empty() || !root.is_absolute()) return {};
  std::error_code ec;
  fs::path c = fs::canonical(root, ec);
  if (ec || !fs::is_directory(c, ec)) return {};
  return c;
}

}  // namespace

fs::path dataRoot() {
  if (const char* env = std::getenv("NV_UDR_DATA_ROOT"); env && *env) return fs::path(env);
  const fs::path conf = moduleFolder() / "nvudr.conf";
  std::ifstream in(conf);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (trim(line.substr(0, eq)) == "DataRoot") return fs::path(trim(line.substr(eq + 1)));
  }
  return {};
}

std::optional<fs::path> confine(const std::string& raw, const fs::path& root) {
  if (root.empty()) return std::nullopt;
  const std::string text = trim(raw);
  if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
  const fs::path p(text);
  if (!p.is_absolute()) return std::nullopt;
  for (const auto& part : p)
    if (part == "..") return std::nullopt;
  std::error_code ec;
  // Resolves every symbolic link of the part that exists; the rest is kept.
  const fs::path resolved = fs::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  if (!within(resolved, root)) return std::nullopt;
  return resolved;
}

bool fileExists(const std::string& path) {
  const auto p = confine(path, canonicalRoot());
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

bool fileCopy(const std::string& from, const std::string& to) {
  const fs::path root = canonicalRoot();
  const auto src = confine(from, root);
  const auto dst = confine(to, root);
  std::error_code ec;
  if (!src || !dst || !fs::is_regular_file(*src, ec)) return false;
  if (*src == *dst) return false;
  // The target name itself must not be a symbolic link: the copy is never
  // written through one.
  if (fs::is_symlink(fs::path(trim(to)), ec)) return false;
  if (fs::exists(*dst, ec) && !fs::is_regular_file(*dst, ec)) return false;
  if (!fs::is_directory(dst->parent_path(), ec)) return false;

  const int in = ::open(src->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // A temporary file of an unpredictable name, created exclusively in the
  // target folder (an existing name or a link planted there is never
  // opened), is filled and then renamed over the target, so a failed copy
  // never leaves a truncated file under the target's name.
  std::string tmpl = dst->string() + ".nvudr-XXXXXX";
  const int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  if (ok && ::rename(tmpl.c_str(), dst->c_str()) == 0) return true;
  ::unlink(tmpl.c_str());
  return false;
}

bool fileDelete(const std::string& path) {
  const auto p = confine(path, canonicalRoot());
  std::error_code ec;
  if (!p || !fs::is_regular_file(*p, ec)) return false;
  return fs::remove(*p, ec) && !ec;
}

bool dirExists(const std::string& path) {
  const auto p = confine(path, canonicalRoot());
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

bool dirMake(const std::string& path) {
  const auto p = confine(path, canonicalRoot());
  std::error_code ec;
  if (!p) return false;
  if (fs::is_directory(*p, ec)) return true;
  fs::create_directories(*p, ec);
  return !ec && fs::is_directory(*p, ec);
}

bool dirRemove(const std::string& path) {
  const fs::path root = canonicalRoot();
  const auto p = confine(path, root);
  std::error_code ec;
  if (!p || *p == root || !fs::is_directory(*p, ec)) return false;
  // remove_all does not follow symbolic links inside the folder.
  fs::remove_all(*p, ec);
  return !ec && !fs::exists(*p, ec);
}

bool fileRead(const std::string& path, const std::function<bool(const char*, std::size_t)>& sink) {
  const auto p = confine(path, canonicalRoot());
  std::error_code ec;
  if (!p || !fs::is_regular_file(*p, ec)) return false;
  const int in = ::open(p->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (!sink(buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  return ok;
}

bool fileWrite(const std::string& path, const std::function<long(char*, std::size_t)>& source) {
  const auto dst = confine(path, canonicalRoot());
  std::error_code ec;
  if (!dst) return false;
  if (fs::is_symlink(fs::path(trim(path)), ec)) return false;
  if (fs::exists(*dst, ec) && !fs::is_regular_file(*dst, ec)) return false;
  if (!fs::is_directory(dst->parent_path(), ec)) return false;
  std::string tmpl = dst->string() + ".nvudr-XXXXXX";
  const int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (out < 0) return false;
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const long n = source(buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    for (long done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ok = ok && ::fchmod(out, 0640) == 0 && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  if (ok && ::rename(tmpl.c_str(), dst->c_str()) == 0) return true;
  ::unlink(tmpl.c_str());
  return false;
}

}  // namespace nvudr
