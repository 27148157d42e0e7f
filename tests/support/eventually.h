// Waiting for a condition with a deadline, in place of sleeping for a guessed time. Window tests
// wait with WaitFor (ui_test_support.h), which runs the event loop between the checks.
#pragma once

#include <chrono>
#include <functional>

namespace lorvane::testing {

// Checks `done` until it holds or `limit` has passed, running `between` after each failed check (by
// default a pause of a millisecond). Returns whether `done` held.
bool Eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10),
                const std::function<void()>& between = {});

// Checks `holds` all through `span`; false as soon as it fails. For what must stay as it is, where
// nothing marks the moment it could change: the span is the time a wrong change would take to show.
bool HoldsThroughout(const std::function<bool()>& holds, std::chrono::milliseconds span);

}  // namespace lorvane::testing
