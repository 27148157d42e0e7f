/*
 * Presses a fixed count of documents on one to eight worker threads. Each worker claims the next
 * index, makes the document, and stores its size, CRC-32 and raw deflate in that index's slot.
 * Take waits for a slot, moves it out and sets taken_. Workers claim only indices below taken_
 * plus ahead_, so they run a bounded window ahead of the reader.
 */
#include "core/epub/document_press.h"

#include <zlib.h>

#include <algorithm>

namespace lorvane {
namespace {

// Raw deflate data (no zlib header or trailer), as zip entries hold it; nothing when zlib fails.
std::optional<std::string> Deflate(const std::string& document, int level) {
    z_stream stream{};
    // A negative window-bits value (-MAX_WBITS) makes zlib write raw deflate with the largest
    // window; memLevel 8 is zlib's default.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    std::string deflated(deflateBound(&stream, document.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(document.data()));
    stream.avail_in = static_cast<uInt>(document.size());
    stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_out = static_cast<uInt>(deflated.size());
    // The bound leaves room for everything: one call finishes the stream.
    const bool finished = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    deflated.resize(stream.total_out);
    deflateEnd(&stream);
    if (!finished) return std::nullopt;
    return deflated;
}

}  // namespace

DocumentPress::DocumentPress(size_t count, MakeDocument make, int level)
    : count_(count), make_(std::move(make)), level_(level), pressed_(count) {
    // hardware_concurrency may report 0; the clamp gives one to eight workers, and with four
    // workers the window ahead is 32 documents.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    ahead_ = 8 * static_cast<size_t>(threads);
    for (unsigned k = 0; k < threads; ++k) threads_.emplace_back([this] { Work(); });
}

DocumentPress::~DocumentPress() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a worker between its wait check and its wait cannot miss it.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

DocumentPress::Pressed DocumentPress::Take(size_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pressed_[index].has_value(); });
    Pressed pressed = std::move(*pressed_[index]);
    pressed_[index].reset();
    taken_ = index + 1;
    lock.unlock();
    changed_.notify_all();
    return pressed;
}

void DocumentPress::Work() {
    for (;;) {
        size_t index;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [&] { return stopping_ || next_ == count_ || next_ < taken_ + ahead_; });
            if (stopping_ || next_ == count_) return;
            index = next_++;
        }
        Pressed pressed;
        // Making and pressing run outside the lock, so workers press in parallel and only claiming
        // and storing are serialised.
        const std::string document = make_(index);
        pressed.size = document.size();
        pressed.crc =
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(document.data()),
                                        static_cast<uInt>(document.size())));
        std::optional<std::string> deflated = Deflate(document, level_);
        pressed.ok = deflated.has_value();
        if (deflated) pressed.deflated = std::move(*deflated);
        {
            std::lock_guard lock(mutex_);
            pressed_[index] = std::move(pressed);
        }
        changed_.notify_all();
    }
}

}  // namespace lorvane
