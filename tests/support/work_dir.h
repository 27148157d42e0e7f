// A fresh working directory for one test: the program reads and writes relative to it. It is made
// as "<temporary root>/work", so a test can check that nothing was written beside it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace lorvane::testing {

class TemporaryWorkDir {
  public:
    TemporaryWorkDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lorvane-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        path_ = root_ / "work";
        std::filesystem::create_directory(path_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TemporaryWorkDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TemporaryWorkDir(const TemporaryWorkDir&) = delete;
    TemporaryWorkDir& operator=(const TemporaryWorkDir&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path root_;
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace lorvane::testing
