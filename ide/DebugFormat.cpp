/*
 * Turns machine values into the window's text and back: numbers in the three views, byte arrays as
 * quoted Windows-1252 text with escapes, and statement bytes as disassembly by Capstone.
 * FormatNumber and ParseTypedNumber share the "hhhh.hhhh" hex form, and TextOfBytes and
 * BytesOfText share one set of escapes, so a value that is shown can be edited in place and read
 * back. Capstone is opened on the first disassembly and kept until the program ends.
 */
#include "ide/DebugFormat.h"

#include "debugger/CapstoneLibrary.h"
#include "foundation/SharedLibrary.h"
#include "foundation/TextEncoding.h"
#include "simulator/ReturnValue.h"

#include <QRegularExpression>

#include <map>
#include <optional>

namespace {

// Reads the low Size bytes as a two's-complement number: with Size 1, 0xFF gives -1 and 0x7F gives
// 127; any size other than 1 or 2 takes all 32 bits.
std::int32_t SignExtended(std::uint32_t Value, int Size) {
    switch (Size) {
    case 1:
        return static_cast<std::int8_t>(Value);
    case 2:
        return static_cast<std::int16_t>(Value);
    default:
        return static_cast<std::int32_t>(Value);
    }
}

// Keeps the low Size bytes; the mask is built only below 4 bytes, since shifting a 32-bit 1 by 32
// is undefined. Example: 0x1234 with Size 1 gives 0x34.
std::uint32_t Truncated(std::uint32_t Value, int Size) {
    return Size >= 4 ? Value : Value & ((1u << (8 * Size)) - 1);
}

// Named escapes match the table EscapedByte reads back; every other byte becomes \xNN with two
// uppercase hex digits, e.g. 0x07 as \x07.
QString Escape(std::uint8_t Byte) {
    switch (Byte) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    case 0:
        return QStringLiteral("\\0");
    case '\\':
        return QStringLiteral("\\\\");
    case '"':
        return QStringLiteral("\\\"");
    default:
        return QStringLiteral("\\x") + QStringLiteral("%1").arg(Byte, 2, 16, QLatin1Char('0')).toUpper();
    }
}

// The character of a Windows-1252 byte, or nothing for control codes and the
// five bytes that have none.
std::optional<QString> CharacterOf(std::uint8_t Byte) {
    // Control codes are ruled out before conversion; afterwards an empty result, the replacement
    // character or a character of the control category also means there is no character.
    if (Byte < 0x20 || Byte == 0x7F)
        return std::nullopt;
    const std::string Utf8 = Windows1252ToUtf8(std::string(1, static_cast<char>(Byte)));
    const QString Character = QString::fromStdString(Utf8);
    if (Character.isEmpty() || Character == QChar(0xFFFD) ||
        Character.at(0).category() == QChar::Other_Control)
        return std::nullopt;
    return Character;
}

// Without Capstone the statements are shown without their disassembly.
struct TCapstone {
    // Library stays null and Open false when the Capstone library cannot be loaded, and the
    // destructor then closes nothing.
    const TCapstoneLibrary* Library = nullptr;
    csh Handle = 0;
    bool Open = false;
    TCapstone() {
        try {
            Library = &CapstoneLibrary();
        } catch (const ELibraryMissing&) {
            return;
        }
        // Open only when cs_open succeeds, so a failed open is treated like a missing library.
        Open = Library->cs_open(CS_ARCH_X86, CS_MODE_32, &Handle) == CS_ERR_OK;
    }
    ~TCapstone() {
        if (Open)
            Library->cs_close(&Handle);
    }
};

QString Quoted(const QString& Text) {
    return QLatin1Char('\'') + Text + QLatin1Char('\'');
}

// The byte an escape of TextOfBytes stands for, its letters from At on (behind the backslash); At moves
// behind them.
std::optional<std::uint8_t> EscapedByte(const QString& Text, qsizetype& At) {
    // A backslash at the very end of the text has no letter behind it and is refused.
    if (At >= Text.size())
        return std::nullopt;
    const QChar Letter = Text[At++];
    static const std::map<QChar, std::uint8_t> Simple = {{QLatin1Char('n'), '\n'},  {QLatin1Char('r'), '\r'},
                                                         {QLatin1Char('t'), '\t'},  {QLatin1Char('0'), 0},
                                                         {QLatin1Char('\\'), '\\'}, {QLatin1Char('"'), '"'}};
    if (const auto Found = Simple.find(Letter); Found != Simple.end())
        return Found->second;
    // Only \x is left; it needs two more characters read as hex, so "\x4" at the end and "\xG1"
    // are both refused.
    if (Letter != QLatin1Char('x') || At + 2 > Text.size())
        return std::nullopt;
    bool Ok = false;
    const auto Byte = static_cast<std::uint8_t>(Text.mid(At, 2).toUInt(&Ok, 16));
    At += 2;
    return Ok ? std::optional(Byte) : std::nullopt;
}

} // namespace

// The entry becomes a 0x literal when it has the shown hex form or, in the hex view, consists of
// hex digits only; every other form goes to ParseReturnValue as typed. Example: "12AB.34CD"
// becomes "0x12AB34CD", and "10" in the hex view becomes "0x10" (16), while in a decimal view it
// stays 10.
std::variant<std::uint32_t, QString> ParseTypedNumber(const QString& Text, int Size, TNumberBase Base) {
    static const QRegularExpression ShownHex(QStringLiteral("^[0-9A-Fa-f]{4}\\.[0-9A-Fa-f]{4}$"));
    static const QRegularExpression HexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
    const QString Entry = Text.trimmed();
    QString Literal = Entry;
    if (ShownHex.match(Entry).hasMatch() || (Base == TNumberBase::Hex && HexDigits.match(Entry).hasMatch()))
        Literal = QStringLiteral("0x") + QString(Entry).remove(QLatin1Char('.'));
    const auto Parsed = ParseReturnValue(Literal.toStdString());
    // Where the reason quotes the rewritten literal, that quote is swapped for the entry as the
    // user typed it.
    if (const auto* Reason = std::get_if<std::string>(&Parsed))
        return QString::fromStdString(*Reason).replace(Quoted(Literal), Quoted(Entry));
    const std::uint32_t Value = std::get<std::uint32_t>(Parsed);
    if (Size >= 4)
        return Value;
    // Negative numbers down to the smallest signed value of the size fit as well.
    const std::uint32_t Limit = 1u << (8 * Size);
    // Values from Limit up to just below -Limit/2 are refused; the rest are cut to Size bytes.
    // Example for Size 1: 255 stays 0xFF, -128 (0xFFFFFF80) becomes 0x80, while 256 and -129 are
    // refused.
    if (Value >= Limit && Value < 0u - Limit / 2)
        return Quoted(Entry) + (Size == 1 ? QStringLiteral(" passt nicht in ein Byte.")
                                          : QStringLiteral(" passt nicht in ein Wort."));
    return Value & (Limit - 1);
}

// Reads from behind the opening quote up to the first unescaped quote; leaving the loop without
// one means the closing quote is missing. Example: a quoted A\x42 gives the bytes 0x41, 0x42.
std::variant<dByteArray, QString> BytesOfText(const QString& Text) {
    const QString Entry = Text.trimmed();
    if (!Entry.startsWith(QLatin1Char('"')))
        return QStringLiteral("Ein Text steht in doppelten Anführungszeichen.");
    dByteArray Bytes;
    for (qsizetype At = 1; At < Entry.size();) {
        const QChar Character = Entry[At++];
        if (Character == QLatin1Char('"'))
            return Bytes;
        if (Character == QLatin1Char('\\')) {
            const auto Byte = EscapedByte(Entry, At);
            if (!Byte)
                return QStringLiteral("Unbekannte Schreibweise hinter \\ (erlaubt: \\n, \\r, \\t, \\0, \\\\, \\\", \\xNN).");
            Bytes.push_back(*Byte);
            continue;
        }
        // Each QChar is converted on its own, so a character outside Windows-1252, or one spanning
        // two UTF-16 units, fails here.
        const auto Encoded = Utf8ToWindows1252(QString(Character).toStdString());
        if (!Encoded || Encoded->size() != 1)
            return QStringLiteral("Das Zeichen \u201E%1\u201C gibt es in Windows-1252 nicht.").arg(Character);
        Bytes.push_back(static_cast<std::uint8_t>((*Encoded)[0]));
    }
    return QStringLiteral("Das schließende Anführungszeichen fehlt.");
}

// The value is cut to Size bytes first, so 0xFFFFFF80 as a byte shows as 80 in hex, 128 unsigned
// and -128 signed.
QString FormatNumber(std::uint32_t Value, int Size, TNumberBase Base) {
    Value = Truncated(Value, Size);
    switch (Base) {
    case TNumberBase::Unsigned:
        return QString::number(Value);
    case TNumberBase::Signed:
        return QString::number(SignExtended(Value, Size));
    case TNumberBase::Hex:
        break;
    }
    // Hex is padded to two digits per byte; four bytes get the point between the words, e.g.
    // 0x12AB34CD as "12AB.34CD" and 5 as "0000.0005".
    const QString Digits = QStringLiteral("%1").arg(Value, 2 * Size, 16, QLatin1Char('0')).toUpper();
    return Size == 4 ? Digits.left(4) + QLatin1Char('.') + Digits.mid(4) : Digits;
}

QString TextOfBytes(const dByteArray& Bytes) {
    std::size_t Length = Bytes.size();
    // Only one trailing zero byte is dropped; any zeros before it show as \0.
    if (Length > 0 && Bytes[Length - 1] == 0)
        --Length;
    QString Text = QStringLiteral("\"");
    for (std::size_t I = 0; I < Length; ++I) {
        const std::uint8_t Byte = Bytes[I];
        // Backslash and quote have characters but are always escaped, so that BytesOfText reads
        // the text back to the same bytes. Example: 'H', 'i', 0x0A, 0x00 give "Hi\n" in quotes.
        const auto Character = Byte == '\\' || Byte == '"' ? std::nullopt : CharacterOf(Byte);
        Text += Character ? *Character : Escape(Byte);
    }
    return Text + QLatin1Char('"');
}

QChar PrintableCharacter(std::uint8_t Byte) {
    const auto Character = CharacterOf(Byte);
    // A character that takes more than one QChar cannot fill one cell and shows as a point too.
    return Character && Character->size() == 1 ? Character->at(0) : QLatin1Char('.');
}

QString Disassemble(const dByteArray& Bytes, std::uint32_t Address) {
    // Built on the first call and kept until the program ends, so every later call shares the one
    // handle.
    static const TCapstone Engine;
    if (!Engine.Open || Bytes.empty())
        return QString();
    cs_insn* Instructions = nullptr;
    // A count of 0 asks Capstone to decode as many instructions as the bytes hold.
    const std::size_t Count =
        Engine.Library->cs_disasm(Engine.Handle, Bytes.data(), Bytes.size(), Address, 0, &Instructions);
    QString Text;
    std::size_t Covered = 0;
    for (std::size_t I = 0; I < Count; ++I) {
        const cs_insn& Instruction = Instructions[I];
        if (!Text.isEmpty())
            Text += QStringLiteral("; ");
        Text += QString::fromLatin1(Instruction.mnemonic);
        if (Instruction.op_str[0] != '\0')
            Text += QLatin1Char(' ') + QString::fromLatin1(Instruction.op_str);
        Covered += Instruction.size;
    }
    if (Count > 0)
        Engine.Library->cs_free(Instructions, Count);
    // The text is returned only when the instructions cover every byte; bytes that decode partly
    // or not at all give an empty text, as a missing Capstone does.
    return Covered == Bytes.size() ? Text : QString();
}

QString RegisterHint(int Number) {
    static const char* const Hints[8] = {
        "Akkumulator: Rechenergebnisse, Rückgabewerte von Funktionen",
        "Zählregister: Schleifenzähler (LOOP, REP)",
        "Datenregister: oberer Teil bei MUL und DIV, Ein-/Ausgabe",
        "Basisregister: Adresse von Daten",
        "Stackzeiger: Adresse des obersten Stack-Eintrags",
        "Basiszeiger: Rahmen der laufenden Prozedur ([EBP+8] erster Parameter)",
        "Quellindex: Quelladresse der String-Befehle",
        "Zielindex: Zieladresse der String-Befehle",
    };
    // Indexed in register-number order, 0 for EAX up to 7 for EDI; any other number has no hint.
    return Number >= 0 && Number < 8 ? QString::fromUtf8(Hints[Number]) : QString();
}

QString FlagHint(const QString& Name) {
    static const std::map<QString, const char*> Hints = {
        {QStringLiteral("CF"), "Übertragsflag (Carry): Übertrag bzw. Borgen bei vorzeichenloser Rechnung"},
        {QStringLiteral("AF"), "Hilfsübertragsflag: Übertrag aus den unteren vier Bits (BCD-Rechnung)"},
        {QStringLiteral("ZF"), "Nullflag: das Ergebnis ist 0"},
        {QStringLiteral("SF"), "Vorzeichenflag: das Ergebnis ist negativ (oberstes Bit gesetzt)"},
        {QStringLiteral("PF"),
         "Paritätsflag: das unterste Byte des Ergebnisses hat eine gerade Zahl von Einsen"},
        {QStringLiteral("OF"), "Überlaufflag: Überlauf bei vorzeichenbehafteter Rechnung"},
        {QStringLiteral("DF"), "Richtungsflag: String-Befehle laufen abwärts"},
        {QStringLiteral("IF"), "Interruptflag: Unterbrechungen sind zugelassen"},
    };
    const auto Hint = Hints.find(Name);
    // An unknown flag name gives an empty text.
    return Hint == Hints.end() ? QString() : QString::fromUtf8(Hint->second);
}
