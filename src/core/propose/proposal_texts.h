// What the window (in Chinese, GBK) and the command line (in English) say of a proposal.
#pragma once

#include <string>

#include "core/propose/proposal_failure.h"
#include "core/propose/rule_proposal.h"

namespace lorvane {

// Why no rule was proposed: "无法自动生成规则：..." and "no rule could be made: ...". Details
// from pages (addresses) stay GBK.
std::string ProposalFailureText(const ProposalProblem& problem);
std::string ProposalFailureTextEnglish(const ProposalProblem& problem);

// What the proposal is doing: "正在读取章节列表页..." and on.
std::string ProposalProgressText(const ProposalProgress& progress);

}  // namespace lorvane
