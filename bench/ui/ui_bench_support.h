// What the window benchmarks share.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace lorvane {

// A working directory of its own, so the default rule file is written fresh.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lorvane-ui-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace lorvane
