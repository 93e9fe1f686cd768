// Fuzz driver for the tree store: the bytes are a script of operations on one
// tree (a plain TBasicTree or a keyed TTree, chosen by the first byte). Only
// the tree exceptions may leave an operation, and after every operation the
// tree must still be a valid tree with its cursor on one of its lists.
#pragma once

#include "foundation/Trees.h"
#include "fuzz/FuzzInput.h"

#include <algorithm>
#include <array>
#include <functional>

namespace FuzzTree {

// A text with any of ";[]" can be split or nested when written into the tree, so the drivers make
// exact checks only for texts without these characters.
inline bool HasDelimiter(const std::string& Text) {
    return Text.find_first_of(";[]") != std::string::npos;
}

// Only the bounds are checked on an empty text; otherwise equal cursor bounds must sit on a ';' or
// ']' and unequal ones must run from a '[' to a ']'.
inline void ExpectSoundTree(const TBasicTree& Tree) {
    const std::string& Text = Tree.Text();
    Expect(Text.empty() || (Text.front() == '[' && Text.back() == ']'), "tree text lost its outer brackets");
    Expect(TBasicTree::IsValidTreeText(Tree.GetContents()), "tree text is no longer a valid tree");
    const int Start = Tree.CursorStart();
    const int End = Tree.CursorEnd();
    // Last is at least 1, so an empty text still allows the cursor 1..1; for the text "[a;b]" Last
    // is 5.
    const int Last = std::max(1, static_cast<int>(Text.size()));
    Expect(1 <= Start && Start <= End && End <= Last, "cursor outside the tree text");
    if (Text.empty())
        return;
    if (Start == End)
        Expect(Tree.CharAt(Start) == ';' || Tree.CharAt(Start) == ']', "leaf cursor not on a delimiter");
    else
        Expect(Tree.CharAt(Start) == '[' && Tree.CharAt(End) == ']', "cursor does not select a list");
}

// Each operation reads its own arguments from the shared input, so the next code byte comes right
// after whatever the operation took.
template <class TTreeType> using TOperation = std::function<void(TTreeType&, TFuzzInput&)>;

// Operations every tree has.
inline const std::array<TOperation<TBasicTree>, 13> BasicOperations = {
    [](TBasicTree& Tree, TFuzzInput& Input) {
        const std::string Contents = Input.Text();
        // If SetContents throws, the exception skips this check and is handled in RunScript.
        Tree.SetContents(Contents);
        Expect(Tree.GetContents() == Contents, "SetContents did not keep the text");
    },
    [](TBasicTree& Tree, TFuzzInput& Input) {
        const std::string Entry = Input.Text();
        Tree.Append(Entry);
        // An empty entry, or one with delimiters, need not come out as exactly one last child, so
        // it is not checked.
        if (!Entry.empty() && !HasDelimiter(Entry)) {
            const std::vector<std::string> Children = Tree.Children();
            Expect(!Children.empty() && Children.back() == Entry, "appended entry is not the last child");
        }
    },
    [](TBasicTree& Tree, TFuzzInput& Input) { Tree.Enter(Input.Text()); },
    [](TBasicTree& Tree, TFuzzInput& Input) { Tree.EnterIndex(static_cast<std::int8_t>(Input.Byte())); },
    [](TBasicTree& Tree, TFuzzInput&) { Tree.Reset(); },
    [](TBasicTree& Tree, TFuzzInput&) { Tree.DeleteCurrent(); },
    [](TBasicTree& Tree, TFuzzInput&) {
        const std::vector<std::string> Children = Tree.Children();
        Expect(Tree.ChildKeys().size() == Children.size(), "ChildKeys and Children differ in number");
    },
    [](TBasicTree& Tree, TFuzzInput&) { Tree.Clear(); },
    [](TBasicTree& Tree, TFuzzInput& Input) { Tree.CharAt(static_cast<std::int8_t>(Input.Byte())); },
    [](TBasicTree&, TFuzzInput& Input) { TBasicTree::IsValidTreeText(Input.Text()); },
    [](TBasicTree& Tree, TFuzzInput&) {
        // The copy must keep both the text and the cursor.
        const TBasicTree Copy = Tree;
        Expect(Copy.Text() == Tree.Text() && Copy.CursorStart() == Tree.CursorStart(), "copy differs");
    },
    [](TBasicTree& Tree, TFuzzInput&) { Tree.GetContents(); },
    [](TBasicTree& Tree, TFuzzInput&) {
        // Entering the children one by one from a fresh cursor reaches each of them.
        const int Count = static_cast<int>(Tree.Children().size());
        // Each copy starts at the tree's current cursor, so EnterIndex never moves the tree
        // itself.
        for (int Index = 0; Index < Count; ++Index) {
            TBasicTree Copy = Tree;
            Copy.EnterIndex(Index);
        }
    },
};

// Operations of the keyed tree, on top of the basic ones.
inline const std::array<TOperation<TTree>, 12> KeyedOperations = {
    [](TTree& Tree, TFuzzInput& Input) {
        const std::string Key = Input.Text();
        const std::string Value = Input.Text();
        Tree.SetValue(Key, Value);
        // A key with ':' or a delimiter, or a value with a delimiter, may not be stored under that
        // key, so the check is skipped for them.
        if (!HasDelimiter(Key) && !HasDelimiter(Value) && Key.find(':') == std::string::npos)
            Expect(Tree.Exists(Key), "SetValue left no entry with its key");
    },
    [](TTree& Tree, TFuzzInput& Input) { Tree.Remove(Input.Text()); },
    [](TTree& Tree, TFuzzInput& Input) { Tree.GoTo(Input.Text()); },
    [](TTree& Tree, TFuzzInput& Input) { Tree.GoToIndex(static_cast<std::int8_t>(Input.Byte())); },
    [](TTree& Tree, TFuzzInput& Input) {
        // The key is read into a variable first because the order in which function arguments are
        // evaluated is unspecified, and the two Text calls must happen in a fixed order.
        const std::string Key = Input.Text();
        Tree.AddPair(Key, Input.Text());
    },
    [](TTree& Tree, TFuzzInput& Input) { Tree.AddAndEnter(Input.Text()); },
    [](TTree& Tree, TFuzzInput& Input) {
        // The results are ignored; only an exception or a damaged tree can count here.
        const std::string Key = Input.Text();
        const std::string Value = Input.Text();
        Tree.Exists(Key);
        Tree.ExistsPair(Key, Value);
        Tree.GetValue(Key);
        Tree.ValuesOf(Key);
    },
    [](TTree& Tree, TFuzzInput&) { Tree.CurrentEntry(); },
    [](TTree& Tree, TFuzzInput& Input) { Tree.LoadFromLines(SplitFuzzLines(Input.Text())); },
    [](TTree& Tree, TFuzzInput& Input) {
        const std::string Name = Input.Text();
        Tree.Enter(Name);
        // This runs only when Enter returned without throwing.
        Expect(Tree.CurrentEntry().first == Name, "Enter moved into an entry of another name");
    },
    [](TTree& Tree, TFuzzInput&) {
        for (const std::string& Child : Tree.Children())
            Tree.ValueOf(Child);
    },
    [](TTree& Tree, TFuzzInput&) {
        // Every lookup by key agrees with the listing of the outermost list.
        TTree Copy = Tree;
        // The copy is reset to the outermost list so that Children lists the top-level entries,
        // and the tree's own cursor stays where it was.
        Copy.Reset();
        const std::vector<std::string> Children = Copy.Children();
        for (const std::string& Child : Children) {
            const std::string Key = Copy.KeyOf(Child);
            Expect(Copy.Exists(Key), "a listed key does not exist");
            // Keys may repeat, so with two children of the same key, GetValue must give the value
            // of the earlier one.
            const auto First = std::find_if(Children.begin(), Children.end(), [&](const std::string& Other) {
                return Copy.KeyOf(Other) == Key;
            });
            Expect(Copy.GetValue(Key) == Copy.ValueOf(*First),
                   "GetValue differs from the first listed value");
            Copy.GoTo(Key);
            Expect(Copy.CurrentEntry().first == Key, "GoTo reached an entry of another key");
            // The reset makes the next child's GoTo start from the outermost list again.
            Copy.Reset();
        }
    },
};

// Operations maps a code byte to an operation, and the script ends when the input runs out.
template <class TTreeType, class TOperations>
void RunScript(TTreeType& Tree, TFuzzInput& Input, const TOperations& Operations) {
    while (!Input.Empty()) {
        const std::uint8_t Code = Input.Byte();
        // Only the two tree exceptions are swallowed; EFuzzFinding and any other exception reach
        // the fuzzer.
        try {
            Operations(Code)(Tree, Input);
        } catch (const ENotAValidTreeString&) {
        } catch (const ENotAnExistingEntry&) {
        }
        // The check also runs after a caught exception, so an operation that throws must still
        // leave a sound tree.
        ExpectSoundTree(Tree);
    }
}

} // namespace FuzzTree

inline void FuzzTreeOperations(const std::uint8_t* Data, std::size_t Size) {
    using namespace FuzzTree;
    TFuzzInput Input(Data, Size);
    // On an empty input Byte gives 0, so the result is a basic tree with no operations.
    if (Input.Byte() % 2 == 0) {
        TBasicTree Tree;
        RunScript(Tree, Input,
                  [](std::uint8_t Code) { return BasicOperations[Code % BasicOperations.size()]; });
        return;
    }
    TTree Tree;
    RunScript(Tree, Input, [](std::uint8_t Code) {
        // A keyed tree has 25 operations, so code 30 gives 5, the basic DeleteCurrent, and code 20
        // gives keyed index 7, CurrentEntry.
        const std::size_t Index = Code % (BasicOperations.size() + KeyedOperations.size());
        // The basic operation is wrapped so that both branches return the same type, and the TTree
        // is passed to it as a TBasicTree.
        if (Index < BasicOperations.size())
            return TOperation<TTree>(BasicOperations[Index]);
        return KeyedOperations[Index - BasicOperations.size()];
    });
}
