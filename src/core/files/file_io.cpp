#include "core/files/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>

namespace lorvane {
namespace {

// The least room a read into the book's buffer is given.
constexpr size_t kReadChunk = 65536;

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

constexpr std::string_view kTemporaryMark = ".tmp.";

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    return path.parent_path().empty() ? "." : path.parent_path();
}

// A new name in a folder is on the disk only once the folder itself has been flushed.
bool SyncFolderOf(const std::filesystem::path& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool IsRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The decimal number that is all of `digits`; nothing for an empty text, another character or
// a number beyond the type.
template <typename Number>
std::optional<Number> DecimalNumber(std::string_view digits) {
    Number number{};
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    if (digits.empty() || error != std::errc() || stop != end || digits[0] == '-') {
        return std::nullopt;
    }
    return number;
}

}  // namespace

// "<name>.tmp.<pid>.<n>": the pid tells, after a crash, whether the file's writer is still at work.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& path) {
    static std::atomic<unsigned> sequence{0};
    std::filesystem::path temporary = path;
    temporary +=
        std::string(kTemporaryMark) + std::to_string(::getpid()) + "." + std::to_string(sequence++);
    return temporary;
}

// A file being written, not yet visible under its final name. Where the file system offers unnamed
// files (O_TMPFILE) the finished file is linked in with one directory operation, which matters
// when thousands of chapters land in one folder at once; elsewhere a named temporary file is used.
class PendingFile {
  public:
    explicit PendingFile(const std::filesystem::path& path) {
        fd_ = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd_ >= 0) return;
        named_ = TemporaryPathBeside(path);
        fd_ = ::open(named_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    ~PendingFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!named_.empty()) ::unlink(named_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool Append(std::string_view bytes) { return fd_ >= 0 && WriteAll(fd_, bytes); }
    // The last write has been made; for kPowerCut its bytes are flushed to the disk before the
    // file can take its name.
    bool Finish(Durability durability) {
        if (fd_ < 0) return false;
        if (durability == Durability::kPowerCut && ::fsync(fd_) != 0) return false;
        return Close();
    }

    // Gives the written file the name `path`; an existing file of that name is replaced only when
    // `replace` is set.
    bool Publish(const std::filesystem::path& path, bool replace) {
        if (named_.empty()) {
            if (LinkUnnamed(path)) return true;
            if (errno != EEXIST || !replace) return false;
            named_ = TemporaryPathBeside(path);
            if (!LinkUnnamed(named_)) {
                named_.clear();
                return false;
            }
        }
        bool published = replace ? ::rename(named_.c_str(), path.c_str()) == 0
                                 : ::link(named_.c_str(), path.c_str()) == 0;
        if (published && replace) named_.clear();
        return published;
    }

  private:
    // A full disk often shows only when a file is closed. An unnamed file is reachable only through
    // its descriptor, so it stays open until it has been linked in.
    bool Close() {
        if (named_.empty()) return true;
        bool ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

    bool LinkUnnamed(const std::filesystem::path& target) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }

    int fd_ = -1;
    std::filesystem::path named_;
};

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    return ReadFileStart(path, std::string::npos);
}

std::optional<std::string> ReadFileStart(const std::filesystem::path& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < maxBytes) {
        ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int failure = errno;
            ::close(fd);
            errno = failure;
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return bytes;
}

namespace {

bool WriteWhole(const std::filesystem::path& path, std::string_view bytes, bool replace,
                Durability durability) {
    int failure = 0;
    errno = 0;
    {
        PendingFile file(path);
        if (!file.Append(bytes) || !file.Finish(durability) || !file.Publish(path, replace)) {
            failure = errno != 0 ? errno : EIO;
        }
    }  // the unwritten file's removal must not hide why the write failed
    if (failure != 0) {
        errno = failure;
        return false;
    }
    return durability == Durability::kCrash || SyncFolderOf(path);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         Durability durability) {
    return WriteWhole(path, bytes, true, durability);
}

bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                  Durability durability) {
    // Most callers find the file there (every start looks for the rule file): one look spares
    // writing, and for kPowerCut flushing, a copy only to find the name taken. The write still
    // refuses a file made meanwhile.
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() !=
        std::filesystem::file_type::not_found) {
        return false;
    }
    return WriteWhole(path, bytes, false, durability);
}

std::optional<pid_t> TemporaryFileOwner(std::string_view fileName) {
    const size_t sequenceDot = fileName.rfind('.');
    if (sequenceDot == std::string_view::npos || sequenceDot == 0) return std::nullopt;
    const size_t pidDot = fileName.rfind('.', sequenceDot - 1);
    if (pidDot == std::string_view::npos) return std::nullopt;
    const std::string_view rest = fileName.substr(0, pidDot + 1);
    if (!rest.ends_with(kTemporaryMark) || rest.size() == kTemporaryMark.size()) {
        return std::nullopt;
    }
    const std::optional<pid_t> pid =
        DecimalNumber<pid_t>(fileName.substr(pidDot + 1, sequenceDot - pidDot - 1));
    if (!pid || *pid <= 0 || !DecimalNumber<unsigned>(fileName.substr(sequenceDot + 1))) {
        return std::nullopt;
    }
    return pid;
}

int RemoveStaleTemporaries(const std::filesystem::path& folder) {
    int removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::optional<pid_t> owner = TemporaryFileOwner(entry->path().filename().native());
        if (!owner || IsRunning(*owner)) continue;
        std::error_code ignored;
        if (!entry->is_regular_file(ignored)) continue;
        if (::unlink(entry->path().c_str()) == 0) ++removed;
    }
    return removed;
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path)
    : path_(path),
      file_(std::make_unique<PendingFile>(path)),
      buffer_(std::make_unique<char[]>(kBufferBytes)) {}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::Append(std::string_view bytes) {
    if (used_ + bytes.size() > kBufferBytes) Flush();
    if (bytes.size() >= kBufferBytes) {
        failed_ = failed_ || !file_->Append(bytes);
        return;
    }
    std::copy(bytes.begin(), bytes.end(), buffer_.get() + used_);
    used_ += bytes.size();
}

bool AtomicFileWriter::AppendFile(const std::filesystem::path& source) {
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const size_t start = used_;
    bool flushed = false;
    for (;;) {
        if (kBufferBytes - used_ < kReadChunk) {
            Flush();
            flushed = true;
        }
        const ssize_t got = ::read(fd, buffer_.get() + used_, kBufferBytes - used_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // What was read of it is taken back, unless part of it has been written out already.
            if (flushed) {
                failed_ = true;
            } else {
                used_ = start;
            }
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        used_ += static_cast<size_t>(got);
    }
    ::close(fd);
    return true;
}

void AtomicFileWriter::Flush() {
    failed_ = failed_ || !file_->Append(std::string_view(buffer_.get(), used_));
    used_ = 0;
}

bool AtomicFileWriter::Commit() {
    Flush();
    return !failed_ && file_->Finish(Durability::kCrash) && file_->Publish(path_, true);
}

}  // namespace lorvane
