// lorvane-cli --update-all: every book of the work folder checked (--check) or brought up to date.
#pragma once

#include "app/cli_options.h"
#include "core/download/book_run.h"
#include "core/pool/worker_pool.h"

namespace lorvane {

// Checks or updates the books of the work folder with `run`'s settings, one line per book, and
// returns the exit status: 0 when every book is whole (with --check: when every book could be
// checked), 1 when any is not, 3 when the rule file cannot be read.
int UpdateAllBooks(const CliOptions& options, WorkerPool& pool, const BookRunRequest& run);

}  // namespace lorvane
