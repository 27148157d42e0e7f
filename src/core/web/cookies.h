// Folding the cookies one response set into a cookie list that a caller keeps.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// The merged list ("a=1; b=2"); it also replaces `oldList`.
std::string MergeCookies(std::string& oldList, std::string_view newList);
std::string DropRepeatedItems(std::string_view list);

}  // namespace lorvane
