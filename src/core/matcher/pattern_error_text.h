// The engine's errors in the words of a Chinese reader who writes rules: what is wrong with a
// pattern, or why a search was given up. Used by the matcher only.
#pragma once

#include <string>
#include <string_view>

namespace lorvane {

// GBK text for the engine's error `code`; a code without words of its own is said generally, with
// the engine's English `engineWords` after it.
std::string PatternErrorText(int code, std::string_view engineWords);

}  // namespace lorvane
