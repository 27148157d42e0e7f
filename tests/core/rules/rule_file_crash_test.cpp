// The rule file survives its writer being killed, and a power cut: the old file or the new one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "core/files/file_io.h"
#include "core/rules/rule_file.h"
#include "support/forked_child.h"
#include "support/fsync_counter.h"
#include "support/rule_test_support.h"

namespace lorvane {
namespace {

using testing::ForkedChild;
using testing::FsyncCalls;

class RuleFileCrashTest : public RuleFolderTest {
  protected:
    static RuleChange AddressChange(const std::string& address) {
        RuleChange change;
        change.fields[static_cast<int>(RuleField::kAddress)] = address;
        return change;
    }

    int Temporaries() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            if (TemporaryFileOwner(entry.path().filename().native())) ++count;
        }
        return count;
    }
};

TEST_F(RuleFileCrashTest, AKilledRewriteLeavesTheOldFileOrTheNewOneAndTheNextStartTidiesUp) {
    EnsureRuleFile(file_);
    // Long addresses, so that a rewrite takes a while and many kills land inside one.
    const std::string addresses[] = {"http://a.example/" + std::string(200000, 'a'),
                                     "http://b.example/" + std::string(200000, 'b')};
    std::string files[2];
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(UpdateRule(1, AddressChange(addresses[k]), file_));
        files[k] = Stored();
    }
    const auto rewrite = (std::chrono::steady_clock::now() - start) / 2;

    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> moment(0, 2 * rewrite / std::chrono::microseconds(1));
    int temporariesLeft = 0;
    for (int kill = 0; kill < 200; ++kill) {
        ForkedChild writer([&] {
            for (int round = 0;; ++round) UpdateRule(1, AddressChange(addresses[round % 2]), file_);
            return 0;
        });
        // Not a wait for anything: the moment of the kill is what the test varies.
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        writer.Kill();
        writer.Wait();
        const std::string stored = Stored();
        ASSERT_TRUE(stored == files[0] || stored == files[1])
            << "kill " << kill << " left a file of " << stored.size() << " bytes";
        temporariesLeft += Temporaries();
        EnsureRuleFile(file_);  // as the program does when it starts
        ASSERT_EQ(Temporaries(), 0) << "kill " << kill;
    }
    std::cout << "one rewrite: " << rewrite / std::chrono::microseconds(1)
              << " us; temporary files left by killed writers and removed at start: "
              << temporariesLeft << "\n";
}

TEST_F(RuleFileCrashTest, EveryWriteReachesTheDiskBeforeItReturns) {
    // The new file before it takes the name, and the folder that holds the name after.
    int before = FsyncCalls();
    EnsureRuleFile(file_);
    EXPECT_EQ(FsyncCalls() - before, 2);
    before = FsyncCalls();
    ASSERT_TRUE(UpdateRule(1, AddressChange("http://c.example/"), file_));
    EXPECT_EQ(FsyncCalls() - before, 2);
}

TEST_F(RuleFileCrashTest, StartRemovesWhatKilledWritersLeftBesideTheFile) {
    const std::filesystem::path left =
        file_.string() + ".tmp." + std::to_string(testing::EndedProcessId()) + ".0";
    const std::filesystem::path underWay =
        file_.string() + ".tmp." + std::to_string(::getpid()) + ".1";
    ASSERT_TRUE(WriteNewFile(left, "half a file"));
    ASSERT_TRUE(WriteNewFile(underWay, "a write under way"));
    EnsureRuleFile(file_);
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(underWay));
    EXPECT_EQ(Stored(), DefaultRuleText());
}

}  // namespace
}  // namespace lorvane
