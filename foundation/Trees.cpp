/*
 * Keeps a tree as one bracketed string: FText is "[" + contents + "]", entries are separated by
 * ";", and a name followed by "[...]" owns a child list. A cursor of two 1-based positions selects
 * either a list (its "[" and matching "]") or a leaf (the single delimiter behind the leaf's
 * name). Enter, EnterIndex, Append and DeleteCurrent move the cursor, and child scans stay between
 * its ends. Lookups on the root list go through a lazily built index, which every text change
 * except appending a single entry to the root list discards. TTree reads entries as "key:value"
 * pairs, and TFileTree loads a tree from a file of lines and maps faults back to line numbers.
 */
#include "foundation/Trees.h"

#include "foundation/TextEncoding.h"
#include "foundation/Util.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

bool IsDelimiter(char C) {
    return C == ';' || C == '[' || C == ']';
}

[[noreturn]] void ThrowNotAValidTree(std::string_view Contents) {
    throw ENotAValidTreeString(Quoted(Contents) + " ist kein gültiger Baum!");
}

// An appended text may hold several entries ("a;b"); only a single one can be
// added to the index as it stands.
bool IsSingleEntry(std::string_view Entry) {
    int Depth = 0;
    for (char C : Entry) {
        Depth += (C == '[') - (C == ']');
        if (C == ';' && Depth == 0)
            return false;
    }
    return true;
}

// The "[" that the last "]" missing from Contents would close.
std::size_t InnermostUnclosedList(std::string_view Contents) {
    // Walking back from the end, the first point where "[" outnumbers "]" is the list left open.
    // Example: "a[b[c]" returns 1, because the "]" closes the inner list.
    long Closed = 0;
    for (std::size_t I = Contents.size(); I-- > 0;) {
        Closed += (Contents[I] == ']') - (Contents[I] == '[');
        if (Closed < 0)
            return I;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// TBasicTree

TBasicTree::TBasicTree() {
    Clear();
}

std::string TBasicTree::KeyOf(const std::string& Entry) const {
    return Entry;
}

std::string TBasicTree::ValueOf(const std::string&) const {
    throw std::logic_error("TBasicTree::ValueOf: a plain tree has no values");
}

std::vector<std::string> TBasicTree::ValuesOf(const std::string&) const {
    throw std::logic_error("TBasicTree::ValuesOf: a plain tree has no values");
}

void TBasicTree::Clear() {
    FText.clear();
    FRootIndexValid = false;
    FCursorStart = 1;
    FCursorEnd = 1;
}

char TBasicTree::CharAt(int Position) const {
    // Positions outside the text read as NUL, which is no delimiter. Scans may therefore step one
    // past either end, and an empty tree scans as holding nothing.
    if (Position < 1 || Position > static_cast<int>(FText.size()))
        return '\0';
    return FText[static_cast<std::size_t>(Position - 1)];
}

bool TBasicTree::IsValidTreeText(std::string_view Contents) {
    return !FindTreeFault(Contents);
}

std::optional<TBasicTree::TTreeFault> TBasicTree::FindTreeFault(std::string_view Contents) {
    long Depth = 0;
    std::size_t NameStart = 0;
    // NameStart is the offset where the current name began, so a "[" right at it has an empty
    // name. Example: "a[b]c" fails at offset 4 and "[a]" at offset 0; "" and ";;" pass.
    for (std::size_t I = 0; I < Contents.size(); ++I) {
        switch (Contents[I]) {
        case ';':
            NameStart = I + 1;
            break;
        case '[':
            ++Depth;
            // A child list belongs to the name in front of it.
            if (NameStart == I)
                return TTreeFault{I, "'[' ohne Namen davor"};
            NameStart = I + 1;
            break;
        case ']':
            if (--Depth < 0)
                return TTreeFault{I, "']' ohne passende '['"};
            NameStart = I + 1;
            break;
        default:
            // A child list ends its entry: only ";" or the enclosing "]" may follow it.
            if (I > 0 && Contents[I - 1] == ']')
                return TTreeFault{I, "nach ']' fehlt ';'"};
            break;
        }
    }
    if (Depth == 0)
        return std::nullopt;
    return TTreeFault{InnermostUnclosedList(Contents), "'[' wird nicht geschlossen"};
}

std::string TBasicTree::GetContents() const {
    if (FText.size() < 2)
        return "";
    return FText.substr(1, FText.size() - 2);
}

void TBasicTree::SetContents(const std::string& Contents) {
    if (!IsValidTreeText(Contents))
        ThrowNotAValidTree(Contents);
    FText = "[" + Contents + "]";
    FRootIndexValid = false;
    Reset();
}

void TBasicTree::Append(const std::string& Entry) {
    // Checked so that the text stays a valid tree, which every scan relies on.
    if (!IsValidTreeText(Entry))
        ThrowNotAValidTree(Entry);
    // A list cursor gets the entry after its last child, before the closing "]". A leaf cursor
    // gets a new child list "[Entry]" in front of its delimiter, which turns the leaf into an
    // owner. An empty tree gets the whole text "[Entry]".
    if (FCursorStart != FCursorEnd) {
        const bool ExtendsIndex = FRootIndexValid && CursorOnRootList() && IsSingleEntry(Entry);
        FText.insert(static_cast<std::size_t>(FCursorEnd - 1), ";" + Entry);
        // The new child stands behind all others, so the positions indexed so far still hold.
        FRootIndexValid = ExtendsIndex;
        if (ExtendsIndex) {
            const int SegmentStart = FCursorEnd + 1;
            const std::size_t NameLength = std::min(Entry.find('['), Entry.size());
            AddToRootIndex(FRootIndex, SegmentStart, SegmentStart + static_cast<int>(NameLength));
        }
    } else {
        FRootIndexValid = false;
        // A leaf with an empty name cannot own a child list.
        if (!FText.empty() && IsDelimiter(CharAt(FCursorEnd - 1)))
            ThrowNotAValidTree("[" + Entry + "]");
        FText.insert(static_cast<std::size_t>(FCursorEnd - 1), "[" + Entry + "]");
    }
    // Keeps the cursor's end on the list's "]". For a list, the "]" moved by the inserted
    // ";"+Entry; for a leaf at D, the new "[" is at D and its "]" at D+size+1. Example: on an
    // empty tree, Append("a") gives "[a]" with the cursor at 1..3, the root list.
    FCursorEnd += static_cast<int>(Entry.size()) + 1;
}

int TBasicTree::ScanChildren(const std::function<bool(int SegmentStart, int Delimiter)>& Visit) const {
    // "[]" holds no entry, although its one segment ends at depth 1.
    if (CharAt(FCursorStart) == '[' && CharAt(FCursorStart + 1) == ']')
        return 0;
    int Depth = 0;
    int PreviousDepth = 0;
    int SegmentStart = FCursorStart;
    // Visits each segment whose delimiter closes it at depth 1, that is, each segment directly in
    // the cursor's list. Returns the delimiter where Visit says stop, or 0, which is no position.
    // Example: on "[a;b[c];d]" as root it visits (2,3) "a", (4,5) "b", (8,8) the empty segment
    // behind "[c]", and (9,10) "d". A leaf cursor sees one delimiter at depth 0 and visits
    // nothing.
    for (int J = FCursorStart; J <= FCursorEnd; ++J) {
        const char C = CharAt(J);
        if (!IsDelimiter(C))
            continue;
        Depth += (C == '[') - (C == ']');
        if (PreviousDepth == 1 && Visit(SegmentStart, J))
            return J;
        SegmentStart = J + 1;
        PreviousDepth = Depth;
    }
    return 0;
}

std::string TBasicTree::Segment(int First, int Delimiter) const {
    return FText.substr(static_cast<std::size_t>(First - 1), static_cast<std::size_t>(Delimiter - First));
}

int TBasicTree::MatchingClose(int Open) const {
    int Depth = 0;
    // Depth counting skips nested lists: in "[a[b]]" the "[" at 1 matches the "]" at 6, not the
    // one at 5.
    for (int J = Open; J <= static_cast<int>(FText.size()); ++J) {
        const char C = CharAt(J);
        if (C == '[')
            ++Depth;
        else if (C == ']' && --Depth == 0)
            return J;
    }
    return static_cast<int>(FText.size());
}

int TBasicTree::EnclosingOpen(int Position) const {
    int Depth = 0;
    // Walks back, counting each "]" as a nested list to skip, and stops at the first "[" that is
    // not closed before Position.
    for (int J = Position; J >= 1; --J) {
        const char C = CharAt(J);
        if (C == ']')
            ++Depth;
        else if (C == '[' && Depth-- == 0)
            return J;
    }
    return 1;
}

void TBasicTree::MoveIntoChild(int Delimiter) {
    FCursorStart = Delimiter;
    // A "[" behind the name selects its list up to the matching "]". A ";" or "]" makes the cursor
    // that single position, a leaf.
    FCursorEnd = CharAt(Delimiter) == '[' ? MatchingClose(Delimiter) : Delimiter;
}

void TBasicTree::Enter(const std::string& Name) {
    // An empty name may also match an empty segment, which the index leaves out.
    if (!Name.empty()) {
        if (CursorOnRootList()) {
            const TRootChild* Child = FirstRootChildWithKey(Name);
            if (Child == nullptr)
                throw ENotAnExistingEntry(Quoted(Name) + " existiert nicht!");
            MoveIntoChild(Child->Delimiter);
            return;
        }
    }
    const int Found = ScanChildren([&](int SegmentStart, int Delimiter) {
        // The empty segment behind a child list belongs to no entry.
        return CharAt(SegmentStart - 1) != ']' && KeyOf(Segment(SegmentStart, Delimiter)) == Name;
    });
    if (Found == 0)
        throw ENotAnExistingEntry(Quoted(Name) + " existiert nicht!");
    MoveIntoChild(Found);
}

void TBasicTree::EnterIndex(int Index) {
    int Remaining = Index;
    const int Found = ScanChildren([&](int, int Delimiter) {
        // Only a ";" ends an entry: a child's name ends at "[" and its entry at the ";" after its
        // list, so each entry is counted once. Example: on "[a;b[c];d]", Index 2 passes "a" (";"),
        // "b" ("[", not counted) and the empty segment (";"), then stops at "d".
        if (Remaining == 0)
            return true;
        if (CharAt(Delimiter) == ';')
            --Remaining;
        return false;
    });
    if (Found == 0) {
        // The number of entries the index needed, so that the message reads true.
        const int Needed = Index + 1;
        throw ENotAnExistingEntry(Needed == 1 ? "Es ist weniger als 1 Eintrag vorhanden!"
                                              : "Es sind weniger als " + std::to_string(Needed) +
                                                    " Einträge vorhanden!");
    }
    MoveIntoChild(Found);
}

void TBasicTree::Reset() {
    FCursorStart = 1;
    FCursorEnd = FText.empty() ? 1 : static_cast<int>(FText.size());
}

void TBasicTree::DeleteCurrent() {
    // On the whole tree no entry has been entered, so there is nothing to delete.
    if (FText.empty() || FCursorStart <= 1)
        return;
    // The name starts after the last ";" or "[" before the cursor. A leaf's text ends before its
    // delimiter; a list owner's text ends at its "]".
    int EntryStart = FCursorStart - 1;
    while (EntryStart >= 1 && CharAt(EntryStart) != ';' && CharAt(EntryStart) != '[')
        --EntryStart;
    ++EntryStart;
    const bool IsLeaf = FCursorStart == FCursorEnd;
    const int EntryEnd = IsLeaf ? FCursorEnd - 1 : FCursorEnd;
    int First = EntryStart;
    int Last = EntryEnd;
    // One neighbouring ";" goes with the entry: the following one if there is one, otherwise the
    // preceding one, so no empty segment remains. Example: deleting b from "[a;b[c];d]" erases
    // positions 4 to 8 and leaves "[a;d]", with the cursor on the root list at 1..5.
    if (CharAt(EntryEnd + 1) == ';')
        ++Last;
    else if (CharAt(EntryStart - 1) == ';')
        --First;
    FText.erase(static_cast<std::size_t>(First - 1), static_cast<std::size_t>(Last - First + 1));
    FRootIndexValid = false;

    const int ListOpen = EnclosingOpen(First - 1);
    const int ListClose = MatchingClose(ListOpen);
    if (ListClose != ListOpen + 1) {
        FCursorStart = ListOpen;
        FCursorEnd = ListClose;
        return;
    }
    // The list is empty now: its owner becomes a leaf again, or the tree becomes empty.
    FText.erase(static_cast<std::size_t>(ListOpen - 1), 2);
    // Example: deleting c from "[a[c]]" leaves "[a[]]"; the "[]" is removed and the cursor becomes
    // leaf a at its "]", position 3. Deleting a from "[a]" clears the tree.
    if (FText.empty()) {
        Clear();
        return;
    }
    FCursorStart = ListOpen;
    FCursorEnd = ListOpen;
}

std::vector<std::string> TBasicTree::Children() const {
    std::vector<std::string> Result;
    ScanChildren([&](int SegmentStart, int Delimiter) {
        if (Delimiter > SegmentStart)
            Result.push_back(Segment(SegmentStart, Delimiter));
        return false;
    });
    return Result;
}

bool TBasicTree::CursorOnRootList() const {
    return !FText.empty() && FCursorStart == 1 && FCursorEnd == static_cast<int>(FText.size());
}

void TBasicTree::AddToRootIndex(TRootIndex& Index, int SegmentStart, int Delimiter) const {
    // Children lists no empty segment, and lookups follow it.
    if (Delimiter == SegmentStart)
        return;
    // ByKey keeps child ordinals in text order, so front() is the first child with a key, the same
    // one a scan would find.
    Index.ByKey[KeyOf(Segment(SegmentStart, Delimiter))].push_back(Index.Children.size());
    Index.Children.push_back({SegmentStart, Delimiter});
}

const TBasicTree::TRootChild* TBasicTree::FirstRootChildWithKey(const std::string& Key) const {
    const TRootIndex& Index = RootIndex();
    const auto Found = Index.ByKey.find(Key);
    return Found == Index.ByKey.end() ? nullptr : &Index.Children[Found->second.front()];
}

const TBasicTree::TRootIndex& TBasicTree::RootIndex() const {
    // Built on demand by a full scan and kept until a change clears FRootIndexValid. It describes
    // the root list, so callers use it only while the cursor is there.
    if (!FRootIndexValid) {
        FRootIndex = TRootIndex();
        ScanChildren([this](int SegmentStart, int Delimiter) {
            AddToRootIndex(FRootIndex, SegmentStart, Delimiter);
            return false;
        });
        FRootIndexValid = true;
    }
    return FRootIndex;
}

std::optional<std::vector<std::string>> TBasicTree::RootChildrenWithKey(const std::string& Key,
                                                                        bool FirstOnly) const {
    // Nothing means the cursor is inside the tree and the caller must scan; an empty vector means
    // the root has no child with Key.
    if (!CursorOnRootList())
        return std::nullopt;
    std::vector<std::string> Texts;
    const TRootIndex& Index = RootIndex();
    if (const auto Found = Index.ByKey.find(Key); Found != Index.ByKey.end()) {
        for (const std::size_t Ordinal : Found->second) {
            const TRootChild& Child = Index.Children[Ordinal];
            Texts.push_back(Segment(Child.SegmentStart, Child.Delimiter));
            if (FirstOnly)
                break;
        }
    }
    return Texts;
}

std::vector<std::string> TBasicTree::ChildKeys() const {
    std::vector<std::string> Keys = Children();
    for (std::string& Key : Keys)
        Key = KeyOf(Key);
    return Keys;
}

// ---------------------------------------------------------------------------
// TTree

std::string TTree::KeyOf(const std::string& Entry) const {
    // The text before the first ":", or the whole entry when it has none. ValueOf then gives the
    // text after that colon, passed through Trim, or "" when there is no colon.
    return Entry.substr(0, Entry.find(':'));
}

std::string TTree::ValueOf(const std::string& Entry) const {
    const std::size_t Colon = Entry.find(':');
    if (Colon == std::string::npos)
        return "";
    return Trim(std::string_view(Entry).substr(Colon + 1));
}

std::vector<std::string> TTree::ValuesOf(const std::string& Key) const {
    std::vector<std::string> Values;
    if (const auto Indexed = RootChildrenWithKey(Key)) {
        for (const std::string& Child : *Indexed)
            Values.push_back(ValueOf(Child));
        return Values;
    }
    for (const std::string& Child : Children())
        if (KeyOf(Child) == Key)
            Values.push_back(ValueOf(Child));
    return Values;
}

std::pair<std::string, std::string> TTree::CurrentEntry() const {
    int EntryStart = CursorStart() - 1;
    while (EntryStart >= 1 && CharAt(EntryStart) != ';' && CharAt(EntryStart) != '[')
        --EntryStart;
    // On the root list nothing precedes the cursor, so the entry is empty and both strings are
    // empty. Otherwise this is the name in front of the leaf's delimiter or in front of the list's
    // "[".
    const std::string Entry = EntryStart + 1 < CursorStart()
                                  ? Text().substr(static_cast<std::size_t>(EntryStart),
                                                  static_cast<std::size_t>(CursorStart() - 1 - EntryStart))
                                  : std::string();
    return {KeyOf(Entry), ValueOf(Entry)};
}

void TTree::GoTo(const std::string& Name) {
    Reset();
    Enter(Name);
}

void TTree::GoToIndex(int Index) {
    Reset();
    EnterIndex(Index);
}

void TTree::AddPair(const std::string& Key, const std::string& Value) {
    Append(Key + ":" + Value);
}

void TTree::AddAndEnter(const std::string& Name) {
    // Append leaves the cursor on the list it added to, so Enter looks Name up among that list's
    // children and stops at the first one with that name.
    Append(Name);
    Enter(Name);
}

void TTree::Remove(const std::string& Name) {
    Enter(Name);
    DeleteCurrent();
}

void TTree::SetValue(const std::string& Key, const std::string& Value) {
    // Remove deletes only the first entry with Key and leaves the cursor on the list that held it,
    // or on its owner when that list emptied. The new pair then lands at the end of that same
    // list.
    if (Exists(Key))
        Remove(Key);
    AddPair(Key, Value);
}

bool TTree::Exists(const std::string& Key) const {
    return ExistsPair(Key, "");
}

bool TTree::ExistsPair(const std::string& Key, const std::string& Value) const {
    // With no value to compare, the first match settles the question, so only that one is fetched.
    if (const auto Indexed = RootChildrenWithKey(Key, Value.empty())) {
        for (const std::string& Child : *Indexed)
            if (Value.empty() || ValueOf(Child) == Value)
                return true;
        return false;
    }
    for (const std::string& Child : Children())
        if (KeyOf(Child) == Key && (Value.empty() || ValueOf(Child) == Value))
            return true;
    return false;
}

std::string TTree::GetValue(const std::string& Key) const {
    if (const auto Indexed = RootChildrenWithKey(Key, true))
        return Indexed->empty() ? "" : ValueOf(Indexed->front());
    const std::vector<std::string> Values = ValuesOf(Key);
    return Values.empty() ? "" : Values.front();
}

namespace {

// Joins the lines of a tree file into one tree text: a line that neither
// opens nor closes a list starts a new entry. Where Starts is given, it gets
// per non-empty line the offset in the text where the line begins and its
// index in Lines.
std::string JoinTreeLines(const std::vector<std::string>& Lines,
                          std::vector<std::pair<std::size_t, std::size_t>>* Starts) {
    std::string Contents;
    for (std::size_t Index = 0; Index < Lines.size(); ++Index) {
        std::string Line = Trim(Lines[Index]);
        if (Line.empty())
            continue;
        // A ";" goes between lines unless one side is a bracket or a separator already. Example:
        // the lines "a", "b[", "c", "]", "d" join to "a;b[c];d".
        if (!Contents.empty() && Contents.back() != '[' && Contents.back() != ';' && Line.front() != '[' &&
            Line.front() != ']')
            Contents += ';';
        if (const std::size_t SeparatorWithBlank = Line.find("; "); SeparatorWithBlank != std::string::npos)
            Line.erase(SeparatorWithBlank + 1, 1);
        if (Starts)
            Starts->emplace_back(Contents.size(), Index);
        Contents += Line;
    }
    return Contents;
}

} // namespace

void TTree::LoadFromLines(const std::vector<std::string>& Lines) {
    SetContents(JoinTreeLines(Lines, nullptr));
}

// ---------------------------------------------------------------------------
// TFileTree

namespace {

// The lines of a tree file, comment lines emptied so that every line keeps its
// number; nothing when the file cannot be opened.
std::optional<std::vector<std::string>> ReadTreeFileLines(const std::string& FileName) {
    std::error_code Error;
    // A folder is treated like a file that cannot be opened, so Load leaves the tree empty.
    if (std::filesystem::is_directory(FileName, Error))
        return std::nullopt;
    std::ifstream File(FileName, std::ios::binary);
    if (!File)
        return std::nullopt;
    std::string Bytes;
    char Buffer[65536];
    while (File.read(Buffer, sizeof Buffer) || File.gcount() > 0)
        Bytes.append(Buffer, static_cast<std::size_t>(File.gcount()));
    if (File.bad())
        throw std::runtime_error("Die Datei " + Quoted(FileName) + " kann nicht gelesen werden.");

    const std::string Text = DecodeFileText(Bytes);
    std::vector<std::string> Lines;
    for (std::size_t Start = 0; Start < Text.size();) {
        std::size_t End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        std::string_view Line = std::string_view(Text).substr(Start, End - Start);
        // CR LF and LF both end lines; a final LF starts no further line.
        if (Line.ends_with('\r'))
            Line.remove_suffix(1);
        Lines.emplace_back(Line.starts_with(';') ? std::string_view() : Line);
        Start = End + 1;
    }
    return Lines;
}

} // namespace

TFileTree::TFileTree(const std::string& FileName, bool LoadNow) : FFileName(FileName) {
    if (LoadNow)
        Load();
}

void TFileTree::Load() {
    FLineStarts.clear();
    const auto Lines = ReadTreeFileLines(FFileName);
    // A missing or unopenable file gives an empty tree, not an error.
    if (!Lines) {
        Clear();
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> Starts;
    const std::string Contents = JoinTreeLines(*Lines, &Starts);
    // The text sits behind the opening "[" of the outermost list, at position 2.
    for (const auto& [Offset, Index] : Starts)
        FLineStarts.emplace_back(static_cast<int>(Offset) + 2, Index + 1);
    if (const std::optional<TTreeFault> Fault = FindTreeFault(Contents)) {
        Clear();
        // LineAt needs FLineStarts, so it runs before they are cleared. The fault offset, like
        // each line start, is shifted by 2 to become a position in FText.
        const std::size_t Line = LineAt(static_cast<int>(Fault->Offset) + 2);
        FLineStarts.clear();
        throw ENotAValidTreeString("Die Datei " + Quoted(FFileName) + " ist kein gültiger Baum: Zeile " +
                                   std::to_string(Line) + ": " + Fault->Reason + ".");
    }
    SetContents(Contents);
}

std::size_t TFileTree::LineAt(int Position) const {
    const auto After = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), Position,
                                        [](int Wanted, const auto& Start) { return Wanted < Start.first; });
    return After == FLineStarts.begin() ? 0 : std::prev(After)->second;
}
