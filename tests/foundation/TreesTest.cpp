/*
 * Tests TBasicTree, a plain tree kept as bracket text. Entries are separated by ';', each name may
 * carry one '[...]' child list, and Text() wraps the contents in one outer pair of brackets. The
 * cursor, 1-based CursorStart to CursorEnd, marks the list being worked on, or an empty spot right
 * after a leaf's name. Enter and EnterIndex move it down, Reset returns it to the root, and Append
 * and DeleteCurrent edit around it. The failing calls checked here raise and leave text and cursor
 * as they were.
 */
#include "foundation/Trees.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;
using Lines = std::vector<std::string>;

namespace {

TBasicTree BasicTreeOf(const std::string& Contents) {
    TBasicTree Tree;
    Tree.SetContents(Contents);
    return Tree;
}

// Returns the text of a std::runtime_error thrown by Action, or "(no exception)". The tree errors
// compared through it are caught here, so they derive from std::runtime_error.
std::string MessageOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const std::runtime_error& Error) {
        return Error.what();
    }
    return "(no exception)";
}

} // namespace

TEST(BasicTree, NewTreeIsEmptyWithCursorAtOne) {
    TBasicTree Tree;
    // A tree never given contents has no text at all, unlike SetContents(""), which gives "[]";
    // its cursor is still 1 to 1.
    EXPECT_EQ(Tree.Text(), "");
    EXPECT_EQ(Tree.CursorStart(), 1);
    EXPECT_EQ(Tree.CursorEnd(), 1);
    EXPECT_EQ(Tree.GetContents(), "");
    EXPECT_THAT(Tree.Children(), IsEmpty());
}

TEST(BasicTree, EmptyContentsGiveAnEmptyList) {
    TBasicTree Tree = BasicTreeOf("");
    EXPECT_EQ(Tree.Text(), "[]");
    EXPECT_EQ(Tree.GetContents(), "");
    EXPECT_THAT(Tree.Children(), IsEmpty());
    EXPECT_THROW(Tree.Enter(""), ENotAnExistingEntry);
    EXPECT_THROW(Tree.EnterIndex(0), ENotAnExistingEntry);
    // Position 2 is the ']' of "[]", so the cursor spans the whole root list.
    EXPECT_EQ(Tree.CursorEnd(), 2);
}

TEST(BasicTree, CharAtGivesZeroOutsideTheText) {
    TBasicTree Tree = BasicTreeOf("ab");
    EXPECT_EQ(Tree.CharAt(1), '[');
    EXPECT_EQ(Tree.CharAt(4), ']');
    EXPECT_EQ(Tree.CharAt(5), '\0');
    // Positions are 1-based over Text(), so in "[ab]" 1 is the outer '[' and 4 the outer ']'.
    // Position 0 and anything past the end give '\0'.
    EXPECT_EQ(Tree.CharAt(0), '\0');
}

struct ValidityCase {
    std::string Contents;
    bool Valid;
};

class TreeValidity : public testing::TestWithParam<ValidityCase> {};

TEST_P(TreeValidity, ChecksBracketsAndNames) {
    EXPECT_EQ(TBasicTree::IsValidTreeText(GetParam().Contents), GetParam().Valid) << GetParam().Contents;
}

// Blank or empty names are allowed. A list needs a name right before it, a name gets at most one
// list, and brackets must balance without closing before they open.
INSTANTIATE_TEST_SUITE_P(Tree, TreeValidity,
                         testing::Values(ValidityCase{"", true}, ValidityCase{"a;b[c;d];e", true},
                                         ValidityCase{"a[b[c]];d", true}, ValidityCase{"a;;b", true},
                                         ValidityCase{" ", true}, ValidityCase{"[a]", false},
                                         ValidityCase{"a;[b]", false}, ValidityCase{"a[b]]", false},
                                         ValidityCase{"a[b", false}, ValidityCase{"a[[b]]", false},
                                         ValidityCase{"a[b][c]", false}, ValidityCase{"]", false},
                                         ValidityCase{"][", false}, ValidityCase{"a]b[c", false}));

TEST(BasicTree, InvalidContentsRaiseAndLeaveTheTreeUnchanged) {
    TBasicTree Tree = BasicTreeOf("a;b[c]");
    Tree.Enter("b");
    // A quote inside the quoted text is doubled.
    EXPECT_EQ(MessageOf([&] { Tree.SetContents("it's[x"); }), "'it''s[x' ist kein gültiger Baum!");
    EXPECT_THROW(Tree.SetContents("[a]"), ENotAValidTreeString);
    EXPECT_EQ(Tree.Text(), "[a;b[c]]");
    // The cursor is still on b's list in "[a;b[c]]", from its '[' at 5 to its ']' at 7.
    EXPECT_EQ(Tree.CursorStart(), 5);
    EXPECT_EQ(Tree.CursorEnd(), 7);
}

TEST(BasicTree, ChildrenListDirectChildrenWithNamePartsOnly) {
    TBasicTree Tree = BasicTreeOf("a;b[c;d];e");
    EXPECT_THAT(Tree.Children(), ElementsAre("a", "b", "e"));
    Tree.Enter("b");
    EXPECT_THAT(Tree.Children(), ElementsAre("c", "d"));
}

TEST(BasicTree, EnterMovesOntoChildListOrEmptyCursor) {
    TBasicTree Tree = BasicTreeOf("a;b[c;d];e");
    Tree.Enter("b");
    // In "[a;b[c;d];e]", b's list runs from its '[' at 5 to its ']' at 9.
    EXPECT_EQ(Tree.CursorStart(), 5);
    EXPECT_EQ(Tree.CursorEnd(), 9);
    Tree.Reset();
    Tree.Enter("a");
    // A leaf has no list, so the cursor becomes the empty spot just after its name (3 for a),
    // where a list would go. For e, at position 11, that spot is 12.
    EXPECT_EQ(Tree.CursorStart(), 3);
    EXPECT_EQ(Tree.CursorEnd(), 3);
    Tree.Reset();
    Tree.EnterIndex(2);
    EXPECT_EQ(Tree.CursorStart(), 12);
    EXPECT_EQ(Tree.CursorEnd(), 12);
}

TEST(BasicTree, EnterFindsOnlyTheFirstOfEqualNames) {
    TBasicTree Tree = BasicTreeOf("x[1];x[2]");
    Tree.Enter("x");
    EXPECT_THAT(Tree.Children(), ElementsAre("1"));
}

TEST(BasicTree, FailedEnterNamesTheEntryAndKeepsTheCursor) {
    TBasicTree Tree = BasicTreeOf("a;b[c;d];e");
    EXPECT_EQ(MessageOf([&] { Tree.Enter("c"); }), "'c' existiert nicht!");
    EXPECT_EQ(Tree.CursorStart(), 1);
    // A failed Enter keeps the cursor, here the root from 1 to 12; c lives only inside b's list.
    EXPECT_EQ(Tree.CursorEnd(), 12);
    Tree.Enter("b");
    EXPECT_EQ(MessageOf([&] { Tree.Enter("O'Brien"); }), "'O''Brien' existiert nicht!");
    EXPECT_EQ(Tree.CursorStart(), 5);
    EXPECT_EQ(Tree.CursorEnd(), 9);
}

TEST(BasicTree, EnteringFromAnEmptyCursorOrEmptyTreeFails) {
    TBasicTree Empty;
    EXPECT_THROW(Empty.Enter(""), ENotAnExistingEntry);
    EXPECT_THROW(Empty.EnterIndex(0), ENotAnExistingEntry);
    TBasicTree Tree = BasicTreeOf("a;b");
    Tree.Enter("a");
    EXPECT_THROW(Tree.Enter("a"), ENotAnExistingEntry);
    EXPECT_THROW(Tree.EnterIndex(0), ENotAnExistingEntry);
    EXPECT_THAT(Tree.Children(), IsEmpty());
    EXPECT_EQ(Tree.CursorStart(), 3);
    EXPECT_EQ(Tree.CursorEnd(), 3);
}

TEST(BasicTree, EmptySegmentBehindAChildListIsNoEntry) {
    // Entering it would select text that belongs to no entry, and deleting it would break the tree.
    TBasicTree Tree = BasicTreeOf("b[c];e");
    EXPECT_THROW(Tree.Enter(""), ENotAnExistingEntry);
    TBasicTree WithEmptyEntry = BasicTreeOf("b[c];;e");
    WithEmptyEntry.Enter("");
    WithEmptyEntry.DeleteCurrent();
    // A real empty entry between two ';' can be entered, and deleting it takes one separator with
    // it.
    EXPECT_EQ(WithEmptyEntry.Text(), "[b[c];e]");
}

struct EnterIndexFailure {
    std::string Contents;
    int Index;
    std::string Message;
};

class EnterIndexPastTheEnd : public testing::TestWithParam<EnterIndexFailure> {};

TEST_P(EnterIndexPastTheEnd, SaysHowManyEntriesWereNeeded) {
    TBasicTree Tree = BasicTreeOf(GetParam().Contents);
    EXPECT_EQ(MessageOf([&] { Tree.EnterIndex(GetParam().Index); }), GetParam().Message);
    EXPECT_EQ(Tree.CursorStart(), 1);
}

// The count in the message is Index + 1, so index -1 reports 0.
INSTANTIATE_TEST_SUITE_P(
    Tree, EnterIndexPastTheEnd,
    testing::Values(EnterIndexFailure{"a;b", 2, "Es sind weniger als 3 Einträge vorhanden!"},
                    EnterIndexFailure{"a[x;y;z]", 1, "Es sind weniger als 2 Einträge vorhanden!"},
                    EnterIndexFailure{"a", 5, "Es sind weniger als 6 Einträge vorhanden!"},
                    EnterIndexFailure{"a", -1, "Es sind weniger als 0 Einträge vorhanden!"}));

TEST(BasicTree, EnterIndexOnAnEmptyTreeUsesTheSingular) {
    TBasicTree Tree;
    EXPECT_EQ(MessageOf([&] { Tree.EnterIndex(0); }), "Es ist weniger als 1 Eintrag vorhanden!");
}

TEST(BasicTree, EnterIndexCountsAnEmptyLeadingEntry) {
    TBasicTree Tree = BasicTreeOf("");
    Tree.Append("x");
    // Appending to the empty list from SetContents("") adds a separator first. That leaves an
    // empty entry at index 0, which Children skips but EnterIndex counts.
    EXPECT_EQ(Tree.Text(), "[;x]");
    EXPECT_THAT(Tree.Children(), ElementsAre("x"));
    Tree.EnterIndex(0);
    EXPECT_EQ(Tree.CursorStart(), 2);
    Tree.Reset();
    Tree.EnterIndex(1);
    // x is at position 3 of "[;x]", so its empty cursor is at 4, while the empty entry at index 0
    // gave 2.
    EXPECT_EQ(Tree.CursorStart(), 4);
    EXPECT_EQ(Tree.CursorEnd(), 4);
}

TEST(BasicTree, AppendToNewTreeListOrLeaf) {
    TBasicTree Tree;
    Tree.Append("x");
    EXPECT_EQ(Tree.Text(), "[x]");
    EXPECT_EQ(Tree.CursorStart(), 1);
    // On a tree without text, Append makes the root list "[x]" and the cursor spans it, from 1 to
    // 3.
    EXPECT_EQ(Tree.CursorEnd(), 3);

    Tree = BasicTreeOf("a;b[c;d];e");
    Tree.Enter("b");
    Tree.Append("f");
    EXPECT_EQ(Tree.Text(), "[a;b[c;d;f];e]");
    EXPECT_EQ(Tree.CursorStart(), 5);
    // The cursor grows with the list: its ']' moves from 9 to 11.
    EXPECT_EQ(Tree.CursorEnd(), 11);

    Tree = BasicTreeOf("a;b[c;d];e");
    Tree.Enter("a");
    Tree.Append("x");
    EXPECT_EQ(Tree.Text(), "[a[x];b[c;d];e]");
    EXPECT_EQ(Tree.CursorStart(), 3);
    // Appending under a leaf creates its list "[x]" and moves the cursor onto it (3 to 5), so the
    // next Append adds to that same list.
    EXPECT_EQ(Tree.CursorEnd(), 5);

    Tree.Append("y[z;w]");
    EXPECT_EQ(Tree.Text(), "[a[x;y[z;w]];b[c;d];e]");
    EXPECT_THAT(Tree.Children(), ElementsAre("x", "y"));
}

TEST(BasicTree, AppendRefusesWhatWouldBreakTheTree) {
    TBasicTree Tree = BasicTreeOf("a");
    EXPECT_EQ(MessageOf([&] { Tree.Append("b]"); }), "'b]' ist kein gültiger Baum!");
    EXPECT_THROW(Tree.Append("[b]"), ENotAValidTreeString);
    EXPECT_EQ(Tree.Text(), "[a]");
    // A leaf with an empty name cannot get a child list.
    Tree = BasicTreeOf(";a");
    Tree.EnterIndex(0);
    // On a leaf the text to insert is the new list "[x]". The leaf has no name before it, so the
    // check fails and the error quotes that text.
    EXPECT_EQ(MessageOf([&] { Tree.Append("x"); }), "'[x]' ist kein gültiger Baum!");
    EXPECT_EQ(Tree.Text(), "[;a]");
}

struct DeleteCase {
    std::string Contents;
    std::vector<std::string> Path; // names entered from the root, the last one is deleted
    std::string TextAfter;
    int CursorStart;
    int CursorEnd;
};

class DeleteCurrent : public testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteCurrent, RemovesEntryWithOneSeparatorAndReturnsToItsList) {
    TBasicTree Tree = BasicTreeOf(GetParam().Contents);
    for (const std::string& Name : GetParam().Path)
        Tree.Enter(Name);
    Tree.DeleteCurrent();
    EXPECT_EQ(Tree.Text(), GetParam().TextAfter);
    EXPECT_EQ(Tree.CursorStart(), GetParam().CursorStart);
    EXPECT_EQ(Tree.CursorEnd(), GetParam().CursorEnd);
}

// After a delete the cursor is back on the list that held the entry. Deleting a list's only child
// removes the list too and leaves the empty spot after the parent's name, e.g. 11 after b in
// "[a[x[y]];b;e]". Deleting the last root entry leaves no text at all.
INSTANTIATE_TEST_SUITE_P(
    Tree, DeleteCurrent,
    testing::Values(DeleteCase{"a;b;c", {"a"}, "[b;c]", 1, 5}, DeleteCase{"a;b;c", {"b"}, "[a;c]", 1, 5},
                    DeleteCase{"a;b;c", {"c"}, "[a;b]", 1, 5}, DeleteCase{"a", {"a"}, "", 1, 1},
                    DeleteCase{"a;b[c;d];e", {"b"}, "[a;e]", 1, 5},
                    DeleteCase{"a[x[y]];b[c;d];e", {"b", "d"}, "[a[x[y]];b[c];e]", 11, 13},
                    DeleteCase{"a[x[y]];b[c];e", {"b", "c"}, "[a[x[y]];b;e]", 11, 11},
                    DeleteCase{"a[x[y]]", {"a", "x"}, "[a]", 3, 3}, DeleteCase{"a[x]", {"a"}, "", 1, 1}));

TEST(BasicTree, AppendAfterDeleteAddsToTheSameList) {
    TBasicTree Tree = BasicTreeOf("k[a;b];z");
    Tree.Enter("k");
    Tree.Enter("a");
    Tree.DeleteCurrent();
    Tree.Append("c");
    EXPECT_EQ(Tree.Text(), "[k[b;c];z]");
    Tree.Enter("b");
    Tree.DeleteCurrent();
    Tree.Enter("c");
    Tree.DeleteCurrent();
    Tree.Append("d");
    // Once k's list is gone, the cursor is the empty spot after k, so Append creates the list
    // anew.
    EXPECT_EQ(Tree.Text(), "[k[d];z]");
}

TEST(BasicTree, DeleteWithoutEnteredEntryDoesNothing) {
    TBasicTree Tree = BasicTreeOf("a;b");
    // At the root no entry is entered, so nothing is deleted.
    Tree.DeleteCurrent();
    EXPECT_EQ(Tree.Text(), "[a;b]");
    TBasicTree Empty;
    Empty.DeleteCurrent();
    EXPECT_EQ(Empty.Text(), "");
}

TEST(BasicTree, PlainTreeHasNoValues) {
    TBasicTree Tree = BasicTreeOf("a:1");
    EXPECT_EQ(Tree.KeyOf("a:1"), "a:1");
    // TBasicTree treats a whole entry as its key and has no values, so value lookups raise
    // std::logic_error.
    EXPECT_THROW(Tree.ValueOf("a:1"), std::logic_error);
    EXPECT_THROW(Tree.ValuesOf("a"), std::logic_error);
}

// ---------------------------------------------------------------------------
// Nasty inputs: must raise or work, never crash or hang.

TEST(TreeNastyInput, UnbalancedAndMisplacedBracketsRaise) {
    for (const std::string Contents :
         {"[", "]", "a[", "a]", "a[b[c]", "a[b]]]", "[[[[", "]]]]", "a[]b]", "a;[", ";["}) {
        TBasicTree Tree;
        EXPECT_THROW(Tree.SetContents(Contents), ENotAValidTreeString) << Contents;
        // A failed SetContents on a new tree leaves it with no text.
        EXPECT_EQ(Tree.Text(), "");
    }
}

TEST(TreeNastyInput, EmptyNamesAreEntriesThatCanBeEnteredAndDeleted) {
    TBasicTree Tree = BasicTreeOf(";;");
    EXPECT_THAT(Tree.Children(), IsEmpty());
    Tree.Enter("");
    EXPECT_EQ(Tree.CursorStart(), 2);
    Tree.DeleteCurrent();
    // Deleting one of the three empty entries leaves two, written with one ';'.
    EXPECT_EQ(Tree.Text(), "[;]");
    Tree.EnterIndex(1);
    Tree.DeleteCurrent();
    EXPECT_EQ(Tree.Text(), "");
}

TEST(TreeNastyInput, MillionNestedEntries) {
    const int Depth = 1'000'000;
    std::string Contents;
    Contents.reserve(3 * Depth);
    for (int I = 0; I < Depth; ++I)
        Contents += "a[";
    Contents += "leaf";
    Contents += std::string(Depth, ']');
    TTree Tree;
    Tree.SetContents(Contents);
    Tree.Enter("a");
    // The outer a's list ends at the second-last character, just before the root's ']'.
    EXPECT_EQ(Tree.CursorEnd(), static_cast<int>(Tree.Text().size()) - 1);
    EXPECT_THAT(Tree.Children(), ElementsAre("a"));
    // Exists looks only in the current list, whose one child is the next a, so the deep leaf is
    // not found.
    EXPECT_FALSE(Tree.Exists("leaf"));
    Tree.DeleteCurrent();
    // Deleting the outer a removes the only root entry, so all million levels go at once and no
    // text remains.
    EXPECT_EQ(Tree.Text(), "");
    Contents.pop_back();
    // With one ']' missing, the text must raise rather than be accepted.
    EXPECT_THROW(Tree.SetContents(Contents), ENotAValidTreeString);
}
