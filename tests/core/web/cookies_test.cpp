/*
 * Tests merging a response's cookies into a stored "name=value; ..." list, and dropping repeated
 * items from such a list.
 */
#include "core/web/cookies.h"

#include <gtest/gtest.h>

#include "core/text/gbk_text.h"

namespace lorvane {
namespace {

// New cookies come first, a value of "deleted" removes the name, blanks including the full-width
// one are stripped, and names are compared case by case. Old entries that repeat a name lose to
// the first one, while equal new items collapse to one.
TEST(MergeCookies, FoldsTheResponseCookiesIntoTheList) {
    const std::string wideBlank = "\xA1\xA1";
    struct Case {
        std::string oldList;
        std::string newList;
        std::string merged;
    } cases[] = {
        {"a=1; b=2", "b=3", "b=3; a=1"},
        {"a=1; c=2", "c=deleted", "a=1"},
        {"a=1; c=2", "x=1; c=deleted", "x=1; a=1"},
        {" a = 1 ;b=2", "", "a=1; b=2"},
        {"", "a=1; gone=deleted; b=2", "a=1; b=2"},
        {"a=1", "v=x y" + wideBlank + "z", "v=xyz; a=1"},
        {"", "a=1; a=1", "a=1"},
        {"", "a=1; a=2", "a=1; a=2"},
        {"a=1; a=2; b=3", "", "a=1; b=3"},
        {"A=1", "a=2", "a=2; A=1"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string list = c.oldList;
        EXPECT_EQ(MergeCookies(list, c.newList), c.merged) << c.oldList << " + " << c.newList;
        // MergeCookies also rewrites the list it was given, not only its return value.
        EXPECT_EQ(list, c.merged);
    }
}

TEST(DropRepeatedItems, KeepsTheFirstOfEqualItems) {
    EXPECT_EQ(DropRepeatedItems("a=1; b=2; a=1; a=3; b=2"), "a=1; b=2; a=3");
    EXPECT_EQ(DropRepeatedItems(""), "");
}

}  // namespace
}  // namespace lorvane
