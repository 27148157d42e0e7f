/*
 * Carries out a RenamePlan through a journal file in the book folder, so that a crash at any point
 * leaves a state the next call can finish. CarryOutRenames writes the journal and hands over to
 * CarryOn; FinishInterruptedRenames parses a journal found later and resumes the same CarryOn at
 * the round it records. CarryOn checks every path first, then gives each moved file its temporary
 * name, marks round two in the journal, moves temporary names to their targets, makes the copies,
 * puts the prepared file in place and removes the journal. Each step skips work already done, and
 * a StepBudget can end the sequence early as a crash would.
 */
#include "core/book/rename_journal.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/files/file_io.h"

namespace lorvane {
namespace {

constexpr std::string_view kHeader =
    "# Lorvane：这个文件夹里的章节文件正在改名。程序中途退出时，下次获取这本书的目录会接着做完。"
    "请不要修改或删除。\n";
// Keys of the journal's lines; each key is followed by a tab and one or two paths.
constexpr std::string_view kRoundKey = "阶段";
constexpr std::string_view kMoveKey = "移动";
constexpr std::string_view kCopyKey = "复制";
constexpr std::string_view kReplaceKey = "替换";

// Counts the file operations a carry-out may still make; see CarryOutRenames.
class StepBudget {
  public:
    explicit StepBudget(int limit) : left_(limit) {}
    // A negative limit never reaches zero and so never runs out; with limit 2, Take answers true,
    // true, then false on every later call.
    bool Take() {
        if (left_ == 0) return false;
        if (left_ > 0) --left_;
        return true;
    }

  private:
    int left_;
};

// symlink_status looks at a link itself, so a link whose target is gone still counts as present
// and is not written over.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

// Renames `from` to `to` unless `to` exists. Where the file system cannot refuse to replace within
// the rename, the file gets its second name first and loses the first after: an interruption in
// between leaves two names of one file, which MoveToNewName recognises.
bool MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // RENAME_NOREPLACE makes the kernel refuse with EEXIST when `to` exists within the rename
    // itself, leaving no gap between a check and the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL and ENOSYS mean the file system or kernel lacks the flag; only then is
    // link-and-unlink used, and link itself fails when `to` exists.
    if (errno != EINVAL && errno != ENOSYS) return false;
    return ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
}

// The second round for one file: from its temporary name to its new one.
bool MoveToNewName(const std::filesystem::path& moving, const std::filesystem::path& to) {
    std::error_code error;
    if (to.has_parent_path()) std::filesystem::create_directories(to.parent_path(), error);
    if (MoveWithoutReplacing(moving, to)) return true;
    // Already there under both names: an interrupted link-and-unlink.
    if (errno == EEXIST && std::filesystem::equivalent(moving, to, error)) {
        return ::unlink(moving.c_str()) == 0;
    }
    return false;
}

bool WriteJournal(const std::filesystem::path& folder, const RenamePlan& plan, bool secondRound) {
    return WriteFileAtomically(RenameJournalPath(folder), FormatRenameJournal(plan, secondRound));
}

// Relative, and made of names only: no root, no "." or ".." step, no empty one.
bool NamesOnly(const std::filesystem::path& path) {
    if (path.empty() || path.has_root_path()) return false;
    for (const std::filesystem::path& step : path) {
        if (step.empty() || step == "." || step == "..") return false;
    }
    return true;
}

std::filesystem::file_type TypeOf(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type();
}

// Whether a step of `path` before its last, below `folder`, is anything but a folder of its own.
bool ThroughLink(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::filesystem::path at = folder;
    // Walks every step but the last, which is the file itself; for "a/b/c.txt" it looks at
    // folder/a and folder/a/b. A step not there yet passes, since MoveToNewName creates missing
    // folders.
    for (auto step = path.begin(); std::next(step) != path.end(); ++step) {
        at /= *step;
        const std::filesystem::file_type type = TypeOf(at);
        if (type != std::filesystem::file_type::directory &&
            type != std::filesystem::file_type::not_found) {
            return true;
        }
    }
    return false;
}

// The fault of a step that failed: the file it was made for, and why the system refused.
FolderFault StepFailed(const std::filesystem::path& file) {
    return {FolderFault::Kind::kRenameFailed, file, errno};
}

// A step the budget does not allow: the work ends here, as by a crash.
FolderFault CutShort() {
    // An empty file and error 0 set this cut apart from a real refusal, which always names a file.
    return {FolderFault::Kind::kRenameFailed, {}, 0};
}

FolderFault CarryOn(const std::filesystem::path& folder, const RenamePlan& plan, bool secondRound,
                    StepBudget& steps) {
    // The whole plan is checked before anything moves, so a journal naming an outside path moves
    // nothing.
    if (const std::optional<std::filesystem::path> outside = PathLeavingFolder(folder, plan)) {
        return {FolderFault::Kind::kJournalOutside, *outside, 0};
    }
    // Checked again as each step comes: a link the plan itself moved, or gave its temporary name,
    // may by then stand where a later path expects a folder.
    std::optional<std::filesystem::path> leading;
    auto leadsOut = [&](std::initializer_list<std::filesystem::path> paths) {
        for (const std::filesystem::path& path : paths) {
            if (ThroughLink(folder, path)) leading = path;
        }
        return leading.has_value();
    };
    auto refused = [&] { return FolderFault{FolderFault::Kind::kJournalOutside, *leading, 0}; };
    // Round one runs only while the journal still says round one. Once round two is recorded,
    // files may sit at new names that are other moves' old names: with a→b and b→a both done and a
    // crash before the journal is removed, rerunning round one would send a, now holding b's old
    // file, back to a temporary name.
    if (!secondRound) {
        for (const FileMove& move : plan.moves) {
            if (leadsOut({move.from})) return refused();
            const std::filesystem::path from = folder / move.from;
            const std::filesystem::path moving = folder / MovingName(move.from);
            // A missing `from` or an existing temporary name means this rename was made before the
            // interruption.
            if (!Exists(from) || Exists(moving)) continue;
            if (!steps.Take()) return CutShort();
            if (::rename(from.c_str(), moving.c_str()) != 0) return StepFailed(from);
        }
        if (!steps.Take()) return CutShort();
        // Round two starts only after the journal records it, so a crash from here on resumes at
        // round two.
        if (!WriteJournal(folder, plan, true)) return StepFailed(RenameJournalPath(folder));
    }
    for (const FileMove& move : plan.moves) {
        if (leadsOut({MovingName(move.from), move.to})) return refused();
        const std::filesystem::path moving = folder / MovingName(move.from);
        if (!Exists(moving)) continue;
        if (!steps.Take()) return CutShort();
        if (!MoveToNewName(moving, folder / move.to)) return StepFailed(folder / move.from);
    }
    for (const FileMove& copy : plan.copies) {
        // A copy from a link would read whatever the link points at, so a source that has become a
        // link is refused like a path leading out.
        if (TypeOf(folder / copy.from) == std::filesystem::file_type::symlink) leading = copy.from;
        if (leadsOut({copy.from, copy.to})) return refused();
        const std::filesystem::path to = folder / copy.to;
        // An existing target means this copy was made before; copies come after every move, so
        // `from` is the file under its new name.
        if (Exists(to)) continue;
        const std::optional<std::string> bytes = ReadWholeFile(folder / copy.from);
        if (!bytes) continue;  // its source is gone; the row is simply not saved
        if (!steps.Take()) return CutShort();
        if (!WriteNewFile(to, *bytes)) return StepFailed(to);
    }
    if (!plan.replaced.empty()) {
        if (leadsOut({plan.replaced})) return refused();
        const std::filesystem::path replaced = folder / plan.replaced;
        const std::filesystem::path prepared = PreparedFileName(replaced);
        // rename puts the prepared file in place in one step; afterwards the prepared name is
        // gone, so a rerun finds nothing and skips.
        if (Exists(prepared)) {
            if (!steps.Take()) return CutShort();
            if (::rename(prepared.c_str(), replaced.c_str()) != 0) return StepFailed(replaced);
        }
    }
    // Removing the journal is the last step and counts against the budget, so a run can stop with
    // every file in place and the journal still there.
    if (!steps.Take()) return CutShort();
    std::error_code error;
    std::filesystem::remove(RenameJournalPath(folder), error);
    if (error) return {FolderFault::Kind::kRenameFailed, RenameJournalPath(folder), error.value()};
    return {};
}

}  // namespace

std::filesystem::path RenameJournalPath(const std::filesystem::path& folder) {
    return folder / "章节改名记录.txt";
}

std::filesystem::path MovingName(const std::filesystem::path& from) {
    std::filesystem::path moving = from;
    moving += ".moving";
    return moving;
}

std::filesystem::path PreparedFileName(const std::filesystem::path& replaced) {
    std::filesystem::path prepared = replaced;
    prepared += ".new";
    return prepared;
}

// Each entry is one line of key, tab, first path and, when there is one, a tab and the second
// path: a move of "1.txt" to "3.txt" is the move key followed by "\t1.txt\t3.txt\n". The round
// line always comes right after the header.
std::string FormatRenameJournal(const RenamePlan& plan, bool secondRound) {
    std::string text(kHeader);
    auto line = [&text](std::string_view key, const std::string& first, const std::string& second) {
        text += key;
        text += '\t';
        text += first;
        if (!second.empty()) {
            text += '\t';
            text += second;
        }
        text += '\n';
    };
    line(kRoundKey, secondRound ? "2" : "1", {});
    for (const FileMove& move : plan.moves) line(kMoveKey, move.from.string(), move.to.string());
    for (const FileMove& copy : plan.copies) line(kCopyKey, copy.from.string(), copy.to.string());
    if (!plan.replaced.empty()) line(kReplaceKey, plan.replaced.string(), {});
    return text;
}

std::optional<RenamePlan> ParseRenameJournal(std::string_view text, bool& secondRound) {
    RenamePlan plan;
    bool hasRound = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, tab);
        const std::string_view rest = line.substr(tab + 1);
        const size_t secondTab = rest.find('\t');
        const std::string first(rest.substr(0, secondTab));
        const std::string second(secondTab == std::string_view::npos ? std::string_view{}
                                                                     : rest.substr(secondTab + 1));
        // An unknown key, a round other than "1" or "2", or a move or copy without a second path
        // rejects the whole journal, so nothing of a damaged plan is carried out.
        if (key == kRoundKey && (first == "1" || first == "2")) {
            secondRound = first == "2";
            hasRound = true;
        } else if (key == kMoveKey && !second.empty()) {
            plan.moves.push_back({first, second});
        } else if (key == kCopyKey && !second.empty()) {
            plan.copies.push_back({first, second});
        } else if (key == kReplaceKey) {
            plan.replaced = first;
        } else {
            return std::nullopt;
        }
    }
    // A journal without a round line is rejected even when its other lines all parse.
    if (!hasRound) return std::nullopt;
    return plan;
}

std::optional<std::filesystem::path> PathLeavingFolder(const std::filesystem::path& folder,
                                                       const RenamePlan& plan) {
    auto leaves = [&folder](const std::filesystem::path& path) {
        return !NamesOnly(path) || ThroughLink(folder, path);
    };
    for (const std::vector<FileMove>* moves : {&plan.moves, &plan.copies}) {
        for (const FileMove& move : *moves) {
            if (leaves(move.from)) return move.from;
            if (leaves(move.to)) return move.to;
        }
    }
    for (const FileMove& copy : plan.copies) {
        if (TypeOf(folder / copy.from) == std::filesystem::file_type::symlink) return copy.from;
    }
    if (!plan.replaced.empty() && leaves(plan.replaced)) return plan.replaced;
    return std::nullopt;
}

FolderFault CarryOutRenames(const std::filesystem::path& folder, const RenamePlan& plan,
                            int stepLimit) {
    StepBudget steps(stepLimit);
    // The journal is written before the first rename, so a crash at any later point leaves one to
    // resume from; the same budget carries on into CarryOn.
    if (!steps.Take()) return CutShort();
    if (!WriteJournal(folder, plan, false)) return StepFailed(RenameJournalPath(folder));
    return CarryOn(folder, plan, false, steps);
}

FolderFault FinishInterruptedRenames(const std::filesystem::path& folder, int stepLimit) {
    const std::filesystem::path journal = RenameJournalPath(folder);
    if (!Exists(journal)) return {};
    // A journal that cannot be read is left to a person.
    const std::optional<std::string> text = ReadWholeFile(journal);
    if (!text) return {FolderFault::Kind::kJournalUnreadable, journal, errno};
    bool secondRound = false;
    const std::optional<RenamePlan> plan = ParseRenameJournal(*text, secondRound);
    // A damaged journal is left in place, and nothing is moved.
    if (!plan) return {FolderFault::Kind::kJournalDamaged, journal, 0};
    StepBudget steps(stepLimit);
    return CarryOn(folder, *plan, secondRound, steps);
}

}  // namespace lorvane
