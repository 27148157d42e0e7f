// The rule file rewritten over and over by a child process that is killed at random moments.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "core/files/file_io.h"
#include "core/rules/rule_file.h"
#include "support/forked_child.h"
#include "support/rule_test_support.h"

namespace lorvane {
namespace {

using testing::ForkedChild;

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

}  // namespace
}  // namespace lorvane
