// lorvane-cli --new-rule: a rule for a site made from its own pages.
#pragma once

#include <atomic>

#include "app/cli_options.h"

namespace lorvane {

// Proposes a rule for the address's site and tries it; one that passes is added to the rule file
// (in place of the fields of the site's rule when it has one, whose old fields are printed
// first), and its fields and what it finds are printed. `stop` ends the proposal. Returns the
// exit status; a proposal that fails writes nothing.
int MakeNewRule(const CliOptions& options, const std::atomic<bool>& stop);

}  // namespace lorvane
