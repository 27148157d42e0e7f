/*
 * Merges a response's cookies into a kept cookie list: items are compared by name, new items take
 * precedence over old ones, and items valued "deleted" are dropped, so they also erase the old
 * cookie of that name.
 */
#include "core/web/cookies.h"

#include <vector>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

std::string CookieName(std::string_view item) {
    int equals = FindText(item, "=");
    // FindText counts from 1, so `equals - 1` is the number of bytes before "=".
    return TrimBlanks(equals < 0 ? item : item.substr(0, equals - 1));
}

bool MarksDeleted(std::string_view item) {
    return item.ends_with("=deleted");
}

}  // namespace

std::string MergeCookies(std::string& oldList, std::string_view newList) {
    // The response's cookies win; old ones it did not touch follow, each name once.
    std::vector<std::string> working = SplitText(RemoveBlanks(newList), ";");
    // For example, old "a=1; b=2" and new "b=deleted; c=3" give working [b=deleted, c=3, a=1],
    // then "c=3; a=1".
    for (std::string& oldItem : SplitText(RemoveBlanks(oldList), ";")) {
        std::string name = CookieName(oldItem);
        bool known = false;
        for (const std::string& item : working) {
            if (CookieName(item) == name) {
                known = true;
                break;
            }
        }
        if (!known) working.push_back(std::move(oldItem));
    }
    std::string merged;
    for (const std::string& item : working) {
        if (MarksDeleted(item)) continue;
        merged += item;
        merged += "; ";
    }
    // Drops the trailing "; ".
    if (merged.size() >= 2) merged.resize(merged.size() - 2);
    // Removes exact duplicate items that the new list itself repeated.
    oldList = DropRepeatedItems(merged);
    return oldList;
}

std::string DropRepeatedItems(std::string_view list) {
    std::vector<std::string> kept;
    for (std::string& item : SplitText(list, "; ")) {
        bool seen = false;
        for (const std::string& earlier : kept) {
            if (earlier == item) {
                seen = true;
                break;
            }
        }
        if (!seen) kept.push_back(std::move(item));
    }
    return JoinText(kept, "; ");
}

}  // namespace lorvane
