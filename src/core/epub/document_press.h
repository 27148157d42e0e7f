// Documents made and deflated on several threads ahead of the one that writes them out in order:
// the archive is written by one thread, but making and compressing ten thousand chapters need not
// be. Only a bounded number of finished documents wait at any time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lorvane {

class DocumentPress {
  public:
    struct Pressed {
        std::string deflated;  // raw deflate data, as a zip entry holds it
        uint32_t crc = 0;      // CRC-32 of the document
        uint64_t size = 0;     // the document's size
        bool ok = true;        // false when zlib failed
    };
    // Makes document `index` (from 0); runs on the press's threads, several at once.
    using MakeDocument = std::function<std::string(size_t index)>;

    // Starts pressing documents 0 to count - 1 at once.
    DocumentPress(size_t count, MakeDocument make, int level);
    // Stops the threads; documents not taken are dropped.
    ~DocumentPress();
    DocumentPress(const DocumentPress&) = delete;
    DocumentPress& operator=(const DocumentPress&) = delete;

    // Document `index`, waiting until it is pressed. Each index is taken once, in increasing order.
    Pressed Take(size_t index);

  private:
    void Work();

    const size_t count_;
    const MakeDocument make_;
    const int level_;
    size_t ahead_;  // how many documents may wait beyond the last one taken

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<Pressed>> pressed_;
    size_t next_ = 0;   // the next document to press
    size_t taken_ = 0;  // documents before this one have been taken
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace lorvane
