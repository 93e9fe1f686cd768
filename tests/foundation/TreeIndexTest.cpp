// Lookups in the outermost list go through an index kept beside the text. A
// long mixed run of changes must leave every lookup answering exactly what the
// listing of the text (Children, which never uses the index) says.
#include "foundation/Trees.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const std::vector<std::string> Keys = {"a", "b", "@c", "d d", "e"};

// What a lookup of Key must answer, taken from the listing of the whole tree.
std::vector<std::string> ListedValues(TTree& Tree, const std::string& Key) {
    Tree.Reset();
    std::vector<std::string> Values;
    for (const std::string& Child : Tree.Children())
        if (Tree.KeyOf(Child) == Key)
            Values.push_back(Tree.ValueOf(Child));
    return Values;
}

void ExpectLookupsAgreeWithListing(TTree& Tree, const std::string& Step) {
    for (const std::string& Key : Keys) {
        const std::vector<std::string> Expected = ListedValues(Tree, Key);
        Tree.Reset();
        EXPECT_EQ(Tree.ValuesOf(Key), Expected) << Step << ", key " << Key;
        EXPECT_EQ(Tree.Exists(Key), !Expected.empty()) << Step << ", key " << Key;
        EXPECT_EQ(Tree.GetValue(Key), Expected.empty() ? "" : Expected.front()) << Step << ", key " << Key;
        if (!Expected.empty()) {
            EXPECT_TRUE(Tree.ExistsPair(Key, Expected.back())) << Step << ", key " << Key;
            Tree.GoTo(Key);
            EXPECT_EQ(Tree.CurrentEntry(), std::make_pair(Key, Expected.front())) << Step << ", key " << Key;
        }
    }
}

TEST(TreeIndexTest, LookupsFollowEveryChangeOfTheText) {
    std::mt19937 Random(7);
    const auto Pick = [&](std::size_t Count) { return static_cast<std::size_t>(Random() % Count); };
    TTree Tree;
    for (int Step = 0; Step < 2000; ++Step) {
        const std::string& Key = Keys[Pick(Keys.size())];
        const std::string Value = std::to_string(Pick(100));
        Tree.Reset();
        switch (Pick(6)) {
        case 0:
        case 1:
            Tree.AddPair(Key, Value);
            break;
        case 2:
            Tree.SetValue(Key, Value);
            break;
        case 3:
            if (Tree.Exists(Key))
                Tree.Remove(Key);
            break;
        case 4: // a child list below an entry moves the positions of every later entry
            if (Tree.Exists(Key)) {
                Tree.Enter(Key);
                Tree.Append("x:" + Value);
            }
            break;
        default:
            if (Pick(10) == 0)
                Tree.SetContents(Pick(2) == 0 ? "" : "a:1;;b:2");
            break;
        }
        ExpectLookupsAgreeWithListing(Tree, "step " + std::to_string(Step) + " " + Tree.Text());
        if (HasFailure())
            return;
    }
}

TEST(TreeIndexTest, AnAppendedTextOfSeveralEntriesIsIndexedAsSuch) {
    TTree Tree;
    Tree.SetContents("a:1");
    Tree.GetValue("a"); // builds the index
    Tree.Append("b:2;d d:3[x];e");
    ExpectLookupsAgreeWithListing(Tree, Tree.Text());
    Tree.SetValue("b", "4;@c:5");
    ExpectLookupsAgreeWithListing(Tree, Tree.Text());
}

} // namespace
