// Named constants: NAME EQU expression and NAME = expression, allowed before
// the first section and in every section. A constant stands for its value
// wherever a number may stand. Definitions are read in source order while the
// source is split into sections, so a data line or a constant can use only
// constants defined above it; statements are assembled afterwards and may use
// every constant.
#include "assembler/Assembler.h"

#include "assembler/Expressions.h"
#include "foundation/Util.h"

#include <algorithm>
#include <iterator>

namespace {

struct TConstantDefinition {
    std::string Name;
    std::string Expression;
};

// Whether Line holds "=" or the letters "equ" in any case: every other line is
// no definition, and most lines of a program are none.
bool MayDefine(const std::string& Line) {
    if (Line.find('=') != std::string::npos) {
        return true;
    }
    const auto Equ = std::search(Line.begin(), Line.end(), std::begin("equ"), std::end("equ") - 1,
                                 [](char Character, char Letter) { return (Character | 0x20) == Letter; });
    return Equ != Line.end();
}

// NAME EQU expression, or NAME = expression (blanks around "=" optional).
std::optional<TConstantDefinition> ReadDefinition(const std::string& Line) {
    if (!MayDefine(Line)) {
        return std::nullopt;
    }
    const std::vector<std::string> Words = FirstItems(Line, " ", 2);
    if (Words.size() >= 2 && LowerCase(Words[1]) == "equ") {
        const std::size_t Keyword = Line.find(Words[1], Words[0].size());
        return TConstantDefinition{Words[0], Trim(Line.substr(Keyword + Words[1].size()))};
    }
    const std::size_t Equals = Line.find('=');
    if (Equals == std::string::npos) {
        return std::nullopt;
    }
    const std::string Name = Trim(Line.substr(0, Equals));
    if (Name.empty() || Name.find_first_of(" \t\"'") != std::string::npos) {
        return std::nullopt;
    }
    return TConstantDefinition{Name, Trim(Line.substr(Equals + 1))};
}

} // namespace

std::optional<std::int64_t> TAssembler::ConstantValue(const std::string& Name) const {
    const auto Found = Constants.find(Name);
    return Found == Constants.end() ? std::nullopt : std::optional<std::int64_t>(Found->second);
}

void TAssembler::FindConstantNames(const std::vector<std::string>& Lines) {
    ConstantNames.clear();
    for (const std::string& Line : Lines) {
        const std::string Cleaned = CleanLine(Line);
        if (!Cleaned.empty() && Cleaned.front() != '.') {
            if (const std::optional<TConstantDefinition> Definition = ReadDefinition(Cleaned)) {
                ConstantNames.insert(Definition->Name);
            }
        }
    }
}

bool TAssembler::DefineConstant(const std::string& Line) {
    const std::optional<TConstantDefinition> Definition = ReadDefinition(Line);
    if (!Definition) {
        return false;
    }
    const std::string& Name = Definition->Name;
    if (!IsUsableSymbolName(Name)) {
        return true;
    }
    if (Constants.contains(Name) || Symbols.Exists(Name)) {
        ReportError("Symbol bereits definiert: " + Name);
        return true;
    }
    // In the data section "$" is the position behind the last data item.
    TPositionProbe Probe{Section == TSection::Data ? std::optional<TDataPosition>(DataEnd) : std::nullopt};
    const TConstantLookup Lookup = [&](const std::string& Name) { return ValueOrPosition(Name, Probe); };
    const TExpression Value = EvaluateExpression(Definition->Expression, Lookup);
    if (Value.Status == TExpression::TStatus::Value && Probe.Used) {
        Probe.Moved = true;
        const TExpression Moved = EvaluateExpression(Definition->Expression, Lookup);
        if (Moved.Status != TExpression::TStatus::Value || Moved.Value() != Value.Value()) {
            ReportError(AddressIsNoNumber(Definition->Expression));
            return true;
        }
    }
    if (Value.Status == TExpression::TStatus::Value) {
        Constants[Name] = Value.Value();
        Result.LogIndented("Die Konstante '" + Name + "' hat den Wert " + std::to_string(Value.Value()) + ".", 1);
    } else if (Value.Status == TExpression::TStatus::Error) {
        ReportError(Value.Message);
    } else if (ConstantNames.contains(Value.UnknownName)) {
        ReportError("Konstante noch nicht definiert: " + Value.UnknownName);
    } else {
        ReportError("Ungültiger Ausdruck: " + Definition->Expression);
    }
    return true;
}
