/*
 * Hands out descriptors and streams only for regular files, and replaces a file through a
 * temporary one renamed over it. A replacement runs begin_replacement, then writes to its
 * descriptor or through replacement_stream, then finish_replacement; replace_file does the whole
 * run for content held in memory. A failed replacement leaves its cause in the shared save_failure
 * for a later message. remove_stale_replacements recognises leftovers by the temporary name that
 * begin_replacement builds, so the two must change together.
 */
#include "files/data_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

void (*ReplacementStepHook)() = nullptr;

void replacement_step() {
  if (ReplacementStepHook) ReplacementStepHook();
}

namespace {

const char* not_regular(int fd, const struct stat& status) {
  close(fd);
  // Set after close, which may itself change errno.
  errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  return S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a regular file";
}

// Checks the open descriptor and puts it back into blocking mode.
int keep_if_regular(int fd, const char** reason) {
  const char* why = nullptr;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    why = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    why = not_regular(fd, status);
  } else {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  }
  // Both refusals have closed the descriptor by now, so callers must not close it again.
  if (reason) *reason = why;
  return -1;
}

int failed_open(const char** reason) {
  if (reason) *reason = std::strerror(errno);
  return -1;
}

// So that the new name, not only the new data, survives a power cut.
void sync_directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  // "ti92.cfg" gives ".", "/ti92.cfg" gives "/" and "save/sav_3.stz" gives "save".
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already happened by now, so a failure here is not reported.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int open_regular_file(const char* path, const char** reason) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed_open(reason);
  return keep_if_regular(fd, reason);
}

FILE* fopen_regular_file(const char* path, const char** reason) {
  int fd = open_regular_file(path, reason);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    if (reason) *reason = std::strerror(errno);
    close(fd);
  }
  return file;
}

FILE* fopen_regular_for_writing(const char* path, const char** reason) {
  // A FIFO without a reader refuses a non-blocking open for writing (ENXIO);
  // one with a reader opens and is refused below.
  int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    failed_open(reason);
    return nullptr;
  }
  fd = keep_if_regular(fd, reason);
  if (fd < 0) return nullptr;
  // Truncation waits until the file is known to be regular, which is why the open above does
  // without O_TRUNC.
  FILE* file = ftruncate(fd, 0) == 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    if (reason) *reason = std::strerror(errno);
    close(fd);
  }
  return file;
}

namespace {

// Only the pointer is kept, so a string passed to set_save_failure_reason must outlive its use
// here.
const char* save_failure = "it could not be written";

// Notes why, keeping errno for the caller.
bool failed_with(const char* reason) {
  int saved = errno;
  save_failure = reason ? reason : saved == ENOENT ? "its folder is not there" : std::strerror(saved);
  errno = saved;
  return false;
}

}  // namespace

const char* save_failure_reason() { return save_failure; }
void set_save_failure_reason(const char* reason) { save_failure = reason; }

bool begin_replacement(Replacement* r, const char* path) {
  // A link is followed, so that the file it names is replaced, not the link;
  // a device, FIFO or directory under the name is refused, never replaced.
  struct stat status;
  r->target = path;
  // lstat looks at the link itself, where stat would already have followed it.
  if (lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
    char* resolved = realpath(path, nullptr);
    if (!resolved) {
      int saved = errno;
      r->reason = "it is a link to a file that is not there";
      errno = saved;
      return failed_with(r->reason);
    }
    r->target = resolved;
    std::free(resolved);
  }
  const bool exists = stat(r->target.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    r->reason = S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a regular file";
    return failed_with(r->reason);
  }
  // Being in the target's own folder keeps both names on one file system, which rename needs.
  r->temp = r->target + ".XXXXXX";
  // mkostemp writes the chosen letters into its argument, so it gets a writable, zero-terminated
  // copy.
  std::vector<char> name(r->temp.begin(), r->temp.end());
  name.push_back('\0');
  r->fd = mkostemp(name.data(), O_CLOEXEC);
  if (r->fd < 0) return failed_with(nullptr);
  r->temp = name.data();
  // The old file's permissions (a private or read-only file stays so), or
  // those a plain create would have given.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(r->fd, exists ? status.st_mode & 0777 : 0666 & ~mask);
  replacement_step();
  return true;
}

// The stream has its own buffer, so it must be flushed or closed before finish_replacement, whose
// fsync reaches only what has been handed to the system.
FILE* replacement_stream(const Replacement* r) {
  int own = dup(r->fd);
  FILE* file = own < 0 ? nullptr : fdopen(own, "wb");
  if (!file && own >= 0) {
    int saved = errno;
    close(own);
    errno = saved;
  }
  return file;
}

bool finish_replacement(Replacement* r, bool ok) {
  if (r->fd >= 0) {
    replacement_step();
    // The calls stand before "&& ok" so that they run even after an earlier failure; the other way
    // round, a failed write would leave the descriptor open.
    ok = fsync(r->fd) == 0 && ok;
    ok = close(r->fd) == 0 && ok;
    r->fd = -1;
  }
  replacement_step();
  // A failure that left errno at zero is reported as EIO, so that the message has an error to
  // name.
  errno = ok ? errno : (errno ? errno : EIO);
  if (ok && std::rename(r->temp.c_str(), r->target.c_str()) == 0) {
    sync_directory_of(r->target);
    replacement_step();
    return true;
  }
  // The reason is taken before unlink can change errno.
  failed_with(nullptr);
  unlink(r->temp.c_str());
  return false;
}

namespace {

bool has_suffix(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A prefix, then digits, then the rest: screenshot_12.png, sav_3.stz.
bool numbered(const std::string& s, const char* prefix, const char* rest) {
  size_t p = std::strlen(prefix), r = std::strlen(rest);
  // The strict size test asks for at least one digit and keeps prefix and rest from overlapping:
  // "sav_.stz" has 8 characters, 4 + 4, and is refused, while "sav_3.stz" has 9.
  if (s.size() <= p + r || s.compare(0, p, prefix) != 0 || s.compare(s.size() - r, r, rest) != 0) return false;
  for (size_t k = p; k < s.size() - r; ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  return true;
}

bool ours_at_home(const std::string& name) {
  return name == "ti92.cfg" || name == "ti92.mem" || name == "ti92.mem.rom" || name == "comment.txt" ||
         has_suffix(name, ".kbd");
}
bool ours_in_save(const std::string& name) {
  return numbered(name, "sav_", ".stz") || numbered(name, "sav_", ".stz.rom");
}
bool ours_in_scr(const std::string& name) { return numbered(name, "screenshot_", ".png"); }
bool ours_in_kbd(const std::string& name) { return has_suffix(name, ".kbd"); }

// mkostemp's six letters and digits after a dot.
bool temporary_of(const std::string& name, std::string* base) {
  // "ti92.cfg.aB3xY9" has 15 characters, so the dot is looked for at index 8 and the base is
  // "ti92.cfg". Eight is the least: one character of base, the dot and six more.
  if (name.size() < 8 || name[name.size() - 7] != '.') return false;
  for (size_t k = name.size() - 6; k < name.size(); ++k)
    if (!std::isalnum(static_cast<unsigned char>(name[k]))) return false;
  *base = name.substr(0, name.size() - 7);
  return true;
}

int remove_in(const std::string& directory, bool (*ours)(const std::string&)) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name, base;
    // Both tests must pass: "ti92.cfg" itself lacks the temporary ending, and "notes.aB3xY9" has a
    // base that is not ours.
    if (!temporary_of(name, &base) || !ours(base)) continue;
    std::string path = directory + "/" + name;
    struct stat status;
    // A link or a folder of that name is not a file we left.
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

}  // namespace

// A temporary file still being written looks just like a stale one, so call this while no
// replacement is under way. A folder that cannot be opened counts as zero.
int remove_stale_replacements(const char* home) {
  std::string h = home;
  return remove_in(h, ours_at_home) + remove_in(h + "/save", ours_in_save) + remove_in(h + "/scr", ours_in_scr) +
         remove_in(h + "/kbd", ours_in_kbd);
}

bool lies_inside(const char* resolved, const char* directory) {
  char* base = realpath(directory, nullptr);
  if (!base) return false;
  size_t n = std::strlen(base);
  // The character after the match must be a slash, or "/data2/x" would pass as inside "/data"; the
  // directory itself does not count as inside. The root is special because its own slash is
  // already part of the match.
  bool inside = std::strncmp(resolved, base, n) == 0 && (resolved[n] == '/' || (n == 1 && base[0] == '/'));
  std::free(base);
  return inside;
}

int replace_file(const char* path, const std::string& content) {
  Replacement r;
  if (!begin_replacement(&r, path)) return 1;
  bool ok = true;
  size_t done = 0;
  // write may take only part of the data, so done moves on by what was accepted. A result of zero
  // counts as failure, or the loop might never end. Empty content skips the loop and leaves an
  // empty file.
  while (ok && done < content.size()) {
    ssize_t n = write(r.fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
    replacement_step();
  }
  // Called after a failed write too, since it closes the descriptor and removes the temporary
  // file.
  return finish_replacement(&r, ok) ? 0 : 1;
}
