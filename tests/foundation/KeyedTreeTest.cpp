/*
 * Tests TTree, whose entries are key:value pairs: the key is the text before the first colon and
 * the value is the trimmed rest. Navigation and lookups match entries by key within the current
 * list. SetValue replaces an entry by removing its first match and appending the new pair at the
 * end of the current list. LoadFromLines builds the contents from separate lines, and TreeOf gives
 * a tree with the cursor on the root.
 */
#include "foundation/Trees.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;
using Lines = std::vector<std::string>;

namespace {

TTree TreeOf(const std::string& Contents) {
    TTree Tree;
    Tree.SetContents(Contents);
    return Tree;
}

} // namespace

struct EntryCase {
    std::string Entry;
    std::string Key;
    std::string Value;
};

class KeyAndValue : public testing::TestWithParam<EntryCase> {};

// Only the value is trimmed: " a:b" keeps the space in its key, while "a: b " gives value "b". An
// entry without a colon is all key with an empty value.
TEST_P(KeyAndValue, SplitAtTheFirstColonAndTrimOnlyTheValue) {
    TTree Tree;
    EXPECT_EQ(Tree.KeyOf(GetParam().Entry), GetParam().Key);
    EXPECT_EQ(Tree.ValueOf(GetParam().Entry), GetParam().Value);
}

INSTANTIATE_TEST_SUITE_P(Tree, KeyAndValue,
                         testing::Values(EntryCase{"a:b:c", "a", "b:c"}, EntryCase{"a: b ", "a", "b"},
                                         EntryCase{" a:b", " a", "b"}, EntryCase{"abc", "abc", ""},
                                         EntryCase{":v", "", "v"}, EntryCase{"k:", "k", ""},
                                         EntryCase{"", "", ""}, EntryCase{"k:\t\xC3\xA4 ", "k", "\xC3\xA4"}));

TEST(TreeWithKeys, EnterAndChildKeysUseTheKey) {
    TTree Tree = TreeOf("KERNEL32.DLL[ExitProcess];12:6A00[a:x];b:2");
    EXPECT_THAT(Tree.ChildKeys(), ElementsAre("KERNEL32.DLL", "12", "b"));
    Tree.Enter("12");
    EXPECT_THAT(Tree.ChildKeys(), ElementsAre("a"));
    // Enter compares keys only, so the full entry text "a:x" is never found.
    EXPECT_THROW(Tree.Enter("a:x"), ENotAnExistingEntry);
    // GoTo starts from the root, so it reaches a root entry even from inside 12's list.
    Tree.GoTo("KERNEL32.DLL");
    EXPECT_THAT(Tree.Children(), ElementsAre("ExitProcess"));
}

TEST(TreeWithKeys, LookupsByKey) {
    TTree Tree = TreeOf("a:1;b:2;a:3;c[x:9];d");
    EXPECT_THAT(Tree.ValuesOf("a"), ElementsAre("1", "3"));
    EXPECT_THAT(Tree.ValuesOf("x"), IsEmpty());
    // GetValue gives the first match only. A missing key and an entry with no value both give "",
    // and Exists tells them apart.
    EXPECT_EQ(Tree.GetValue("a"), "1");
    EXPECT_EQ(Tree.GetValue("missing"), "");
    EXPECT_EQ(Tree.GetValue("c"), "");
    EXPECT_TRUE(Tree.Exists("c"));
    EXPECT_TRUE(Tree.Exists("d"));
    // x lives only in c's nested list, so lookups here do not see it; "A" does not match "a".
    EXPECT_FALSE(Tree.Exists("x"));
    EXPECT_FALSE(Tree.Exists("A"));
}

TEST(TreeWithKeys, ExistsPairWithEmptyValueMatchesAnyValue) {
    // An empty value matches any entry with that key, even one without a colon.
    EXPECT_TRUE(TreeOf("k:anything").ExistsPair("k", ""));
    EXPECT_TRUE(TreeOf("k").ExistsPair("k", ""));
    EXPECT_TRUE(TreeOf("k:1;k:2").ExistsPair("k", "2"));
    EXPECT_FALSE(TreeOf("k:1").ExistsPair("k", "2"));
    EXPECT_FALSE(TreeOf("j:1").ExistsPair("k", ""));
}

struct SetValueCase {
    std::string Contents;
    std::string TextAfter;
};

class SetValue : public testing::TestWithParam<SetValueCase> {};

TEST_P(SetValue, ReplacedKeyMovesToTheEnd) {
    TTree Tree;
    // "<new>" marks the case that never calls SetContents, so the tree starts with no text rather
    // than with "[]".
    if (GetParam().Contents != "<new>")
        Tree.SetContents(GetParam().Contents);
    Tree.SetValue("b", "9");
    EXPECT_EQ(Tree.Text(), GetParam().TextAfter);
}

// Only the first "b" is removed, so "b:1;b:2" becomes "[b:2;b:9]". Empty contents keep their empty
// leading entry, giving "[;b:9]".
INSTANTIATE_TEST_SUITE_P(Tree, SetValue,
                         testing::Values(SetValueCase{"a:1;b:2;c:3", "[a:1;c:3;b:9]"},
                                         SetValueCase{"b:2", "[b:9]"}, SetValueCase{"<new>", "[b:9]"},
                                         SetValueCase{"", "[;b:9]"}, SetValueCase{"b:1;b:2", "[b:2;b:9]"},
                                         SetValueCase{"a", "[a;b:9]"}));

TEST(TreeWithKeys, SetValueInsideAChildList) {
    TTree Tree = TreeOf("s[b:1;c:2];t");
    Tree.GoTo("s");
    Tree.SetValue("b", "5");
    EXPECT_EQ(Tree.Text(), "[s[c:2;b:5];t]");
    Tree.GoTo("t");
    // Setting a value on a leaf gives that leaf a child list.
    Tree.SetValue("x", "1");
    EXPECT_EQ(Tree.Text(), "[s[c:2;b:5];t[x:1]]");
    // The only child replaced: the list vanishes for a moment and comes back.
    Tree.SetValue("x", "2");
    EXPECT_EQ(Tree.Text(), "[s[c:2;b:5];t[x:2]]");
}

TEST(TreeWithKeys, RemoveDeletesTheFirstMatchOrRaises) {
    TTree Tree = TreeOf("a:1;b:2;a:3");
    Tree.Remove("a");
    EXPECT_EQ(Tree.Text(), "[b:2;a:3]");
    try {
        Tree.Remove("zz");
        FAIL() << "no exception";
    } catch (const ENotAnExistingEntry& Error) {
        EXPECT_STREQ(Error.what(), "'zz' existiert nicht!");
    }
    EXPECT_EQ(Tree.Text(), "[b:2;a:3]");
}

TEST(TreeWithKeys, AddPairAndAddAndEnter) {
    TTree Tree;
    Tree.AddPair("k", "v");
    // AddAndEnter leaves the cursor on the new entry, so the next AddPair lands in a list made
    // under DLL; an empty value still writes the colon.
    Tree.AddAndEnter("DLL");
    Tree.AddPair("f", "");
    EXPECT_EQ(Tree.Text(), "[k:v;DLL[f:]]");
    EXPECT_THAT(Tree.ChildKeys(), ElementsAre("f"));
}

TEST(TreeWithKeys, GoToIndexStartsFromTheRoot) {
    TTree Tree = TreeOf("a[x;y];b");
    Tree.GoTo("a");
    // GoToIndex counts from the root, not from the list entered before, so index 1 is b; the root
    // has only two entries, so index 2 raises.
    Tree.GoToIndex(1);
    EXPECT_EQ(Tree.CurrentEntry(), std::make_pair(std::string("b"), std::string()));
    EXPECT_THROW(Tree.GoToIndex(2), ENotAnExistingEntry);
}

TEST(TreeWithKeys, CurrentEntryOfLeafBranchAndRoot) {
    TTree Tree = TreeOf("1:8BC3;12:6A00[a:x];last: v w ");
    Tree.GoToIndex(0);
    EXPECT_EQ(Tree.CurrentEntry(), std::make_pair(std::string("1"), std::string("8BC3")));
    Tree.GoTo("12");
    EXPECT_EQ(Tree.CurrentEntry(), std::make_pair(std::string("12"), std::string("6A00")));
    Tree.GoToIndex(2);
    EXPECT_EQ(Tree.CurrentEntry(), std::make_pair(std::string("last"), std::string("v w")));
    Tree.Reset();
    // On the root there is no entry to split, so CurrentEntry gives two empty strings, as it does
    // for a tree without text.
    EXPECT_EQ(Tree.CurrentEntry(), std::make_pair(std::string(), std::string()));
    TTree Empty;
    EXPECT_EQ(Empty.CurrentEntry(), std::make_pair(std::string(), std::string()));
}

struct LoadFromLinesCase {
    Lines Input;
    std::string Text;
};

class LoadFromLines : public testing::TestWithParam<LoadFromLinesCase> {};

TEST_P(LoadFromLines, JoinsTrimmedLines) {
    TTree Tree;
    Tree.LoadFromLines(GetParam().Input);
    EXPECT_EQ(Tree.Text(), GetParam().Text);
}

// Lines are trimmed and blank ones vanish. No separator goes after '[' or before ']', and a
// trailing ';' is not doubled, so {"a;", "b"} gives "[a;b]".
INSTANTIATE_TEST_SUITE_P(Tree, LoadFromLines,
                         testing::Values(LoadFromLinesCase{{"a", "b[", "c", "]"}, "[a;b[c]]"},
                                         LoadFromLinesCase{{"x; y; z"}, "[x;y; z]"},
                                         LoadFromLinesCase{{"A", "[", "b:1", "c:2", "]", "D"},
                                                           "[A[b:1;c:2];D]"},
                                         LoadFromLinesCase{{"  a  ", "", "\t", " b\r"}, "[a;b]"},
                                         LoadFromLinesCase{{}, "[]"}, LoadFromLinesCase{{"a;", "b"}, "[a;b]"},
                                         LoadFromLinesCase{{"a[", "b]", "c"}, "[a[b];c]"}));

TEST(TreeWithKeys, LoadFromLinesWithInvalidResultRaisesAndKeepsTheTree) {
    TTree Tree = TreeOf("keep");
    EXPECT_THROW(Tree.LoadFromLines({"a[b]", "[c]"}), ENotAValidTreeString);
    try {
        // The message shows the joined text "a[b", not the separate lines.
        Tree.LoadFromLines({"a[", "b"});
    } catch (const ENotAValidTreeString& Error) {
        EXPECT_STREQ(Error.what(), "'a[b' ist kein gültiger Baum!");
    }
    // Neither failed load touched the earlier contents.
    EXPECT_EQ(Tree.Text(), "[keep]");
}
