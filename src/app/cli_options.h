// lorvane-cli's command line: its options, parsed the GNU way (getopt_long), its help text and
// its exit statuses.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lorvane {

enum CliExitStatus {
    kExitDone = 0,  // the book was written (with --no-merge: every chapter is saved); of several
                    // books, every one
    // Chapters failed, or the run was stopped; of several books, any one is not whole (its list
    // could not be fetched, its chapters failed, it has no rule...).
    kExitChaptersMissing = 1,
    kExitUsage = 2,       // a usage error, or an address that is no web address
    kExitRuleFile = 3,    // the rule file cannot be read
    kExitNoRule = 4,      // no rule for the site, or none of the name given
    kExitNoList = 5,      // the chapter-list page could not be fetched or gave no list
    kExitNotWritten = 6,  // rules to import or export could not be written
    kExitNoProposal = 7,  // --new-rule: no rule proposed for the site passed its trial
};

// The most chapters downloaded at once: the window's pool takes no more either, and more would
// only press the site harder.
inline constexpr int kMaxJobs = 20;

struct CliOptions {
    // The books' chapter-list addresses, downloaded one after the other: those on the command line,
    // then those of --from's file (read once in the work folder).
    std::vector<std::string> addresses;
    std::optional<std::filesystem::path> fromFile;  // addresses one a line
    bool updateAll = false;                         // --update-all: every book of the work folder
    bool checkOnly = false;                         // --check: say what is new, download nothing
    std::optional<std::string> rulesFile;
    std::string ruleName;
    bool merge = true;
    bool mergePartial = false;
    bool epub = false;
    bool update = false;  // say how many chapters were new
    // --import-rules and --export-rules take the place of a download: they need no address.
    std::optional<std::filesystem::path> importRules;
    bool replaceRules = false;  // --replace: imported rules take the place of different ones
    std::optional<std::filesystem::path> exportRules;
    std::vector<std::string> exportNames;  // the rules to export; all when empty
    bool newRule = false;  // --new-rule: make a rule for the address's site instead of downloading
    int jobs = kMaxJobs;
    int perSite = 0;                     // requests at once to the site; 0: as many as jobs
    bool jobsClamped = false;            // more were asked for than kMaxJobs
    std::optional<long> maxTimeSeconds;  // the longest a page fetch may take
    long stallPauseSeconds = 30;         // the first pause after a run of failed chapters
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> workDir;
    // The work folder as seen from the folder the command was started in (relative when it lies
    // inside it); empty when it is that folder.
    std::filesystem::path shownWorkFolder;
};

// Parses the command line; a usage error is printed and gives its exit status.
std::optional<int> ParseCliOptions(int argc, char** argv, CliOptions& options);
std::string CliUsage();
// Prints "lorvane-cli: message" on standard error.
void PrintError(const std::string& message);
// Prints "lorvane-cli: message" and the hint to --help; returns kExitUsage.
int UsageError(const std::string& message);
// With --rules, the usage error when FILE is not a file; checked before the file is used.
std::optional<int> CheckRuleFileGiven(const CliOptions& options);
// Adds the addresses of --from's file (one a line; blank lines and lines starting with "#" are
// passed over) to the options' addresses; the usage error when it cannot be read or a line is no
// web address.
std::optional<int> ReadAddressFile(CliOptions& options);

}  // namespace lorvane
