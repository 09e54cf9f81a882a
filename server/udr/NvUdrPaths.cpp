#include "NvUdrPaths.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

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

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

constexpr int DirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The components of a normal absolute path ("." and empty ones dropped);
// nothing for a relative path, a NUL or a "..".
std::optional<std::vector<std::string>> components(const std::string& raw) {
  const std::string text = trim(raw);
  if (text.empty() || text[0] != '/' || text.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : fs::path(text)) {
    const std::string s = part.string();
    if (s.empty() || s == "/" || s == ".") continue;
    if (s == "..") return std::nullopt;
    parts.push_back(s);
  }
  return parts;
}

// A request resolved against the data root: the root opened as a directory
// and the components of the path below it. Every later step opens the path
// component by component relative to that descriptor with O_NOFOLLOW, so a
// folder swapped for a symbolic link after the check is refused instead of
// followed: nothing is ever reached by a name checked earlier.
struct Request {
  Fd root;
  std::vector<std::string> parts;  // below the root; empty for the root itself
};

std::optional<Request> request(const std::string& raw) {
  const fs::path configured = dataRoot();
  if (configured.empty() || !configured.is_absolute()) return std::nullopt;
  std::error_code ec;
  const fs::path canonical = fs::canonical(configured, ec);
  if (ec) return std::nullopt;
  const auto parts = components(raw);
  if (!parts) return std::nullopt;
  // The path may name the root as configured or as resolved.
  for (const fs::path& rootText : {configured.lexically_normal(), canonical}) {
    const auto rootParts = components(rootText.string());
    if (!rootParts || rootParts->size() > parts->size()) continue;
    if (!std::equal(rootParts->begin(), rootParts->end(), parts->begin())) continue;
    Request r;
    r.root = Fd(::open(canonical.c_str(), DirFlags));
    if (!r.root.valid()) return std::nullopt;
    r.parts.assign(parts->begin() + static_cast<std::ptrdiff_t>(rootParts->size()), parts->end());
    return r;
  }
  return std::nullopt;
}

// Opens the folder `parts[0..count)` below `root`, never following a link;
// with `create`, missing folders are made (mode 0770). Invalid on failure.
Fd openFolder(const Fd& root, const std::vector<std::string>& parts, std::size_t count, bool create) {
  Fd dir(::dup(root.get()));
  if (!dir.valid()) return {};
  ::fcntl(dir.get(), F_SETFD, FD_CLOEXEC);
  for (std::size_t i = 0; i < count; ++i) {
    int next = ::openat(dir.get(), parts[i].c_str(), DirFlags);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(dir.get(), parts[i].c_str(), 0770) != 0 && errno != EEXIST) return {};
      next = ::openat(dir.get(), parts[i].c_str(), DirFlags);
    }
    if (next < 0) return {};
    dir = Fd(next);
  }
  return dir;
}

// The folder holding the last component, and that component's name.
struct Place {
  Fd folder;
  std::string name;
};

std::optional<Place> placeOf(const std::string& raw) {
  auto r = request(raw);
  if (!r || r->parts.empty()) return std::nullopt;  // the root itself is no file
  Place p;
  p.folder = openFolder(r->root, r->parts, r->parts.size() - 1, false);
  if (!p.folder.valid()) return std::nullopt;
  p.name = r->parts.back();
  return p;
}

// What `name` is in `folder`, without following a link; false when missing.
bool statAt(const Place& p, struct stat& st) {
  return ::fstatat(p.folder.get(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new file of an unpredictable name beside `name` in `folder`, created
// exclusively (an existing name or a planted link is never opened).
Fd createTemporary(const Place& p, std::string& tmpName) {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<unsigned long long>(rd()) << 32) ^ rd());
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(6, 'x');
    for (char& c : suffix) c = alphabet[gen() % (sizeof alphabet - 1)];
    tmpName = p.name + ".nvudr-" + suffix;
    const int fd = ::openat(p.folder.get(), tmpName.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return Fd(fd);
    if (errno != EEXIST) break;
  }
  tmpName.clear();
  return {};
}

bool writeAll(int fd, const char* data, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    const ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// Fills a temporary file beside the target from `source` and renames it over
// the target when complete; the temporary file is removed on failure.
bool writeReplacing(const Place& dst, mode_t mode, const std::function<long(char*, std::size_t)>& source) {
  struct stat st {};
  if (statAt(dst, st) && !S_ISREG(st.st_mode)) return false;  // a folder, a link, a device
  std::string tmp;
  Fd out = createTemporary(dst, tmp);
  if (!out.valid()) return false;
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const long n = source(buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 || !writeAll(out.get(), buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  ok = ok && ::fchmod(out.get(), mode) == 0 && ::fsync(out.get()) == 0;
  ok = ::close(out.release()) == 0 && ok;
  if (ok && ::renameat(dst.folder.get(), tmp.c_str(), dst.folder.get(), dst.name.c_str()) == 0) return true;
  ::unlinkat(dst.folder.get(), tmp.c_str(), 0);
  return false;
}

// Removes everything inside the open folder `dir`, links as links.
bool emptyFolder(int dir) {
  const int listFd = ::dup(dir);
  if (listFd < 0) return false;
  DIR* d = ::fdopendir(listFd);
  if (!d) {
    ::close(listFd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  bool ok = true;
  for (const std::string& n : names) {
    struct stat st {};
    if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      Fd sub(::openat(dir, n.c_str(), DirFlags));
      if (!sub.valid() || !emptyFolder(sub.get()) || ::unlinkat(dir, n.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(dir, n.c_str(), 0) != 0) {
      ok = false;
    }
  }
  return ok;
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

bool fileExists(const std::string& path) {
  const auto p = placeOf(path);
  struct stat st {};
  return p && statAt(*p, st) && S_ISREG(st.st_mode);
}

bool fileCopy(const std::string& from, const std::string& to) {
  const auto src = placeOf(from);
  const auto dst = placeOf(to);
  if (!src || !dst) return false;
  const Fd in(::openat(src->folder.get(), src->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.valid()) return false;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  struct stat target {};
  if (statAt(*dst, target) && sameFile(st, target)) return false;
  bool readFailed = false;
  const bool ok = writeReplacing(*dst, st.st_mode & 07777, [&](char* buffer, std::size_t size) -> long {
    for (;;) {
      const ssize_t n = ::read(in.get(), buffer, size);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      readFailed = true;
      return -1;
    }
  });
  return ok && !readFailed;
}

bool fileDelete(const std::string& path) {
  const auto p = placeOf(path);
  struct stat st {};
  if (!p || !statAt(*p, st) || !S_ISREG(st.st_mode)) return false;
  return ::unlinkat(p->folder.get(), p->name.c_str(), 0) == 0;
}

bool dirExists(const std::string& path) {
  auto r = request(path);
  if (!r) return false;
  return openFolder(r->root, r->parts, r->parts.size(), false).valid();
}

bool dirMake(const std::string& path) {
  auto r = request(path);
  if (!r) return false;
  return openFolder(r->root, r->parts, r->parts.size(), true).valid();
}

bool dirRemove(const std::string& path) {
  auto p = placeOf(path);  // the root itself is never removed
  if (!p) return false;
  struct stat st {};
  if (!statAt(*p, st) || !S_ISDIR(st.st_mode)) return false;
  Fd dir(::openat(p->folder.get(), p->name.c_str(), DirFlags));
  if (!dir.valid() || !emptyFolder(dir.get())) return false;
  return ::unlinkat(p->folder.get(), p->name.c_str(), AT_REMOVEDIR) == 0;
}

bool fileRead(const std::string& path, const std::function<bool(const char*, std::size_t)>& sink) {
  const auto p = placeOf(path);
  if (!p) return false;
  const Fd in(::openat(p->folder.get(), p->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!sink(buffer, static_cast<std::size_t>(n))) return false;
  }
}

bool fileWrite(const std::string& path, const std::function<long(char*, std::size_t)>& source) {
  const auto dst = placeOf(path);
  if (!dst) return false;
  return writeReplacing(*dst, 0640, source);
}

}  // namespace nvudr
