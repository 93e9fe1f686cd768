// The tree store: every table of Ombrix is one bracketed text such as
// [a;b[c;d];e]. A tree holds that text and a cursor of two 1-based positions
// selecting the list that operations work on; there are no node objects.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Raised by SetContents for text that is not a valid tree.
class ENotAValidTreeString : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when Enter/EnterIndex/Remove name a child that does not exist.
class ENotAnExistingEntry : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TBasicTree {
public:
    TBasicTree();
    virtual ~TBasicTree() = default;
    TBasicTree(const TBasicTree&) = default;
    TBasicTree& operator=(const TBasicTree&) = default;
    TBasicTree(TBasicTree&&) noexcept = default;
    TBasicTree& operator=(TBasicTree&&) noexcept = default;

    // The name by which an entry is found; the whole entry text here.
    virtual std::string KeyOf(const std::string& Entry) const;
    // Keyed trees only: a plain tree has no values (throws std::logic_error).
    virtual std::string ValueOf(const std::string& Entry) const;
    virtual std::vector<std::string> ValuesOf(const std::string& Key) const;

    void Clear();
    // The character at a 1-based position, '\0' beyond the end.
    char CharAt(int Position) const;
    static bool IsValidTreeText(std::string_view Contents);
    // Where Contents stops being a valid tree: the 0-based offset of the
    // offending character and why, in German; nothing for a valid tree.
    struct TTreeFault {
        std::size_t Offset;
        std::string Reason;
    };
    static std::optional<TTreeFault> FindTreeFault(std::string_view Contents);
    std::string GetContents() const;
    void SetContents(const std::string& Contents);
    void Append(const std::string& Entry);
    void Enter(const std::string& Name);
    void EnterIndex(int Index);
    void Reset();
    void DeleteCurrent();
    std::vector<std::string> Children() const;
    std::vector<std::string> ChildKeys() const;

    const std::string& Text() const { return FText; }
    int CursorStart() const { return FCursorStart; }
    int CursorEnd() const { return FCursorEnd; }

protected:
    // A direct child of the outermost list: its name segment and the delimiter behind it.
    struct TRootChild {
        int SegmentStart;
        int Delimiter;
    };
    // With the cursor on the outermost list: the texts of the non-empty children whose KeyOf is
    // Key, in order, taken from an index kept beside the text. Nothing (the caller scans) elsewhere.
    std::optional<std::vector<std::string>> RootChildrenWithKey(const std::string& Key,
                                                                bool FirstOnly = false) const;
    std::string Segment(int First, int Delimiter) const;

private:
    // Calls Visit for every segment that ends at a delimiter directly inside the cursor list, in
    // order; returns the delimiter's position where Visit returned true, or 0 when it never did.
    int ScanChildren(const std::function<bool(int SegmentStart, int Delimiter)>& Visit) const;
    int MatchingClose(int Open) const;
    // The "[" of the list that holds Position, skipping complete lists on the way back.
    int EnclosingOpen(int Position) const;
    // Cursor onto the child ending at Delimiter: its list for a branch, the empty cursor for a leaf.
    void MoveIntoChild(int Delimiter);

    bool CursorOnRootList() const;
    // The index of the outermost list's children, built when first needed.
    struct TRootIndex {
        std::vector<TRootChild> Children; // the non-empty ones, in order
        std::unordered_map<std::string, std::vector<std::size_t>> ByKey;
    };
    const TRootIndex& RootIndex() const;
    void AddToRootIndex(TRootIndex& Index, int SegmentStart, int Delimiter) const;
    const TRootChild* FirstRootChildWithKey(const std::string& Key) const;

    std::string FText;
    int FCursorStart = 1;
    int FCursorEnd = 1;
    // Describes FText as it is: a change of the text extends it (an entry appended to the
    // outermost list) or drops it.
    mutable TRootIndex FRootIndex;
    mutable bool FRootIndexValid = false;
};

// A tree whose entries have the form key:value.
class TTree : public TBasicTree {
public:
    std::string KeyOf(const std::string& Entry) const override;
    std::string ValueOf(const std::string& Entry) const override;
    std::vector<std::string> ValuesOf(const std::string& Key) const override;

    // Key and value of the entry the cursor last moved into.
    std::pair<std::string, std::string> CurrentEntry() const;
    void GoTo(const std::string& Name);
    void GoToIndex(int Index);
    void AddPair(const std::string& Key, const std::string& Value);
    void AddAndEnter(const std::string& Name);
    void Remove(const std::string& Name);
    void SetValue(const std::string& Key, const std::string& Value);
    bool Exists(const std::string& Key) const;
    bool ExistsPair(const std::string& Key, const std::string& Value) const;
    std::string GetValue(const std::string& Key) const;
    void LoadFromLines(const std::vector<std::string>& Lines);
};

// A tree read from a text file; a missing file gives an empty tree. Lines starting with ";" are
// comments. The file is UTF-8, or Windows-1252 when it is not valid UTF-8; it is read whole by Load.
// Text that is no valid tree raises ENotAValidTreeString naming the file and the line.
class TFileTree : public TTree {
public:
    explicit TFileTree(const std::string& FileName, bool LoadNow = true);
    void Load();

    const std::string& FileName() const { return FFileName; }
    // The file's line (from 1) that holds the character at a position of Text().
    std::size_t LineAt(int Position) const;

private:
    std::string FFileName;
    // Per piece of the loaded text, in order: its first position in Text() and its line in the file.
    std::vector<std::pair<int, std::size_t>> FLineStarts;
};
