// Whole-file reads and writes. Every file the program rewrites goes through WriteFileAtomically, so
// that a crash, a full disk or a failed write never leaves a half-written file behind.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lorvane {

// The file's bytes, or nothing when it cannot be read (errno then says why).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);
// Its first `maxBytes` bytes (all of a shorter file), or nothing when it cannot be read.
std::optional<std::string> ReadFileStart(const std::filesystem::path& path, size_t maxBytes);

// What a finished write survives. A crash of the program always leaves the old file or the new one.
// kPowerCut also puts the new file and its name on the disk itself before the write returns, so
// that a power cut does too; that costs two disk flushes, worth it for a file that is the user's
// own work but not for one that can be fetched again.
enum class Durability { kCrash, kPowerCut };

// Writes `bytes` to a temporary file beside `path` and renames it over `path`. Returns false, and
// leaves any old file untouched, when any step fails; errno then says why.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         Durability durability = Durability::kCrash);

// Writes `bytes` as a new file; false when the file exists already or cannot be written.
bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                  Durability durability = Durability::kCrash);

// The process whose atomic write made the temporary file named `fileName`
// ("<name>.tmp.<pid>.<n>"), or nothing when the name is not one of those.
std::optional<pid_t> TemporaryFileOwner(std::string_view fileName);

// Removes from `folder` the temporary files that atomic writes left when their process was killed
// part-way; the temporaries of processes still running are theirs and stay. Returns how many
// were removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder);

// A name beside `path` that no other write of this process uses, for a file that another library
// writes before it takes the name `path` with a rename.
std::filesystem::path TemporaryPathBeside(const std::filesystem::path& path);

class PendingFile;

// WriteFileAtomically for a file made of many pieces (a book of thousands of chapter files): the
// pieces go out through one buffer as they come, so the whole file is never held in memory, and
// the file takes its name only when Commit succeeds. Dropped without Commit, it leaves nothing.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(const std::filesystem::path& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Append(std::string_view bytes);
    // Appends the bytes of the file `source`; false, adding nothing, when it cannot be opened.
    bool AppendFile(const std::filesystem::path& source);
    // Writes what is left and puts the file in place of any old one; false, leaving the old file,
    // when any write failed.
    bool Commit();

  private:
    static constexpr size_t kBufferBytes = 1 << 20;
    void Flush();

    std::filesystem::path path_;
    std::unique_ptr<PendingFile> file_;
    std::unique_ptr<char[]> buffer_;  // not a string: growing one would clear what it adds
    size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace lorvane
