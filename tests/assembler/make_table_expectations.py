#!/usr/bin/env python3
"""Expected machine code for the instruction-table test, taken from GNU as.

Reads tests/assembler/data/table-statements.txt and writes
tests/assembler/data/table-expectations.txt.  Run it again after changing the
statement list:

    python3 tests/assembler/make_table_expectations.py

Statement list format (one case per line):

    # Group heading              copied to the output as a comment
    add ecx, 5                   our statement; GNU as gets a translation of it
    inc x  => inc DWORD PTR x    explicit GNU statement where the translation cannot guess
    add eax, 300  !! 81C02C010000
                                 bytes we emit on purpose although GNU as picks another
                                 encoding; accepted only when objdump shows the same
                                 instruction for both
    jmp @t|nop*200|@t:           several lines separated by "|"; "nop*N" stands for N nops.
                                 The statement checked is the first line that is neither
                                 a label nor a nop filler.

Output lines are "statement | bytes": upper-case hex, and where the instruction ends in a
symbol's 4-byte address (a relocation in the object file) "+name" instead of those
bytes, which is how the assembler leaves the address to the linker. An address inside the
instruction, or one with a constant added, keeps its four bytes (holding the constant) and is
marked "+name@offset" with the byte offset of the four bytes.
"""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
STATEMENTS = os.path.join(HERE, "data", "table-statements.txt")
EXPECTATIONS = os.path.join(HERE, "data", "table-expectations.txt")

# The symbols the test's source declares: dword data, a byte, a word and an import.
GAS_DATA = """
.data
.globl x, y, bvar, wvar
x: .long 0
y: .long 0
bvar: .byte 0
wvar: .word 0
"""

NUMBER = re.compile(r"^[0-9][0-9A-Fa-f]*[bodhBODH]?$")


def gas_number(token):
    """Our number literal (radix suffix b, o, d or h) as GNU as reads it."""
    text = token.lower()
    radix = {"b": 2, "o": 8, "d": 10, "h": 16}.get(text[-1])
    if radix:
        text = text[:-1]
    return hex(int(text, radix or 10))


def translate_operand(operand):
    words = operand.split()
    if len(words) >= 3 and words[1].lower() == "ptr":
        return words[0].upper() + " PTR " + translate_operand(" ".join(words[2:]))
    if len(words) == 2 and words[0].lower() == "offset":
        return "OFFSET " + words[1]
    if NUMBER.match(operand):
        return gas_number(operand)
    return operand.replace("@", "L_")


SHIFTS = {"rol", "ror", "rcl", "rcr", "shl", "sal", "shr", "sar"}
REGISTERS = set("al cl dl bl ah ch dh bh ax cx dx bx sp bp si di eax ecx edx ebx esp ebp esi edi".split())


def is_plain_memory(operand):
    """[reg] or a data symbol without a size: GNU as needs the size spelled out."""
    return (operand.startswith("[") or re.fullmatch(r"[A-Za-z_]\w*", operand)) and operand.lower() not in REGISTERS


def translate(statement):
    """Our statement as GNU as reads it (labels renamed, number suffixes, PTR sizes)."""
    statement = statement.strip()
    if statement.endswith(":"):
        return statement.replace("@", "L_")
    mnemonic, _, rest = statement.partition(" ")
    if mnemonic.lower().startswith("rep") and rest:
        return mnemonic + " " + translate(rest)
    operands = [o.strip() for o in rest.split(",")] if rest.strip() else []
    # A register gives the memory operand its size, except the count of a shift (shl x, cl).
    sizing = operands[:1] if mnemonic.lower() in SHIFTS else operands
    sized = any(o.lower() in REGISTERS for o in sizing) or mnemonic.lower().startswith("set")
    gas = [("DWORD PTR " + o) if is_plain_memory(o) and not sized else translate_operand(o) for o in operands]
    return (mnemonic + " " + ", ".join(gas)).strip()


def expand(lines):
    result = []
    for line in lines:
        match = re.fullmatch(r"nop\*(\d+)", line.strip())
        result.extend(["nop"] * int(match.group(1)) if match else [line])
    return result


def checked_position(lines):
    """The number of instructions in front of the checked statement."""
    instructions = 0
    for line in lines:
        line = line.strip()
        filler = re.fullmatch(r"nop\*(\d+)", line)
        if filler:
            instructions += int(filler.group(1))
        elif not line.endswith(":"):
            return instructions
    raise ValueError("no statement in case")


def disassemble(source):
    """Assembles GNU source; returns [(bytes as hex list, text, relocations {offset: name})]."""
    with tempfile.TemporaryDirectory() as folder:
        asm = os.path.join(folder, "case.s")
        obj = os.path.join(folder, "case.o")
        with open(asm, "w") as f:
            f.write(".intel_syntax noprefix\n.text\n" + source + "\n" + GAS_DATA)
        run = subprocess.run(["as", "--32", asm, "-o", obj], capture_output=True, text=True)
        if run.returncode != 0:
            raise ValueError(run.stderr.strip())
        dump = subprocess.run(["objdump", "-dr", "-M", "intel", "--insn-width=16", "-j", ".text", obj],
                              capture_output=True, text=True, check=True).stdout
    instructions = []
    for line in dump.splitlines():
        insn = re.match(r"^\s*([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$", line)
        reloc = re.match(r"^\s*([0-9a-f]+): (R_386_\w+)\s+(\S+)", line)
        if insn:
            instructions.append([int(insn.group(1), 16), insn.group(2).split(), " ".join(insn.group(3).split()), {}])
        elif reloc and instructions:
            if reloc.group(2) != "R_386_32":
                raise ValueError("unexpected relocation " + reloc.group(2))
            instructions[-1][3][int(reloc.group(1), 16)] = reloc.group(3)
    return instructions


def render(instruction):
    """Our code-entry notation: hex bytes, and +name for a 4-byte address that ends the instruction with
    nothing added (the linker appends it); an address elsewhere or with a constant added keeps its bytes,
    which hold the constant, and is written +name@offset."""
    address, data, _, relocations = instruction
    if not relocations:
        return "".join(data).upper()
    if len(relocations) != 1:
        raise ValueError("more than one address in one instruction")
    (offset, name), = relocations.items()
    name = "@" + name[2:] if name.startswith("L_") else name  # a code label, made global for its address
    at = offset - address
    if at == len(data) - 4 and data[-4:] == ["00"] * 4:
        return "".join(data[:-4]).upper() + "+" + name
    return "".join(data).upper() + "+" + name + "@" + str(at)


REGISTER_OPERAND = re.compile(r"(^\S+ |,)(e?[a-d]x|[a-d][lh]|e?[sd]i|e?[sb]p)(,|$)")


def same_instruction(ours, reference):
    """Same objdump text.  A register operand already gives the size, so objdump's
    optional "DWORD PTR" in front of an address (A1 against 8B 05) does not count,
    and a shift by 1 reads ",1" for D1 but ",0x1" with a count byte."""
    def normal(text, sized):
        text = re.sub(r",1$", ",0x1", text)
        return re.sub(r"(BYTE|WORD|DWORD) PTR ", "", text) if sized else text
    sized = bool(REGISTER_OPERAND.search(ours[2]) and REGISTER_OPERAND.search(reference[2]))
    text_same = normal(ours[2], sized) == normal(reference[2], sized)
    return text_same and sorted(ours[3].values()) == sorted(reference[3].values())


def override_source(override):
    hex_part, _, name = override.partition("+")
    source = ".byte " + ", ".join("0x" + hex_part[i:i + 2] for i in range(0, len(hex_part), 2))
    return source + ("\n.long " + name if name else "")


def expectation(case):
    override = None
    if "!!" in case:
        case, override = [part.strip() for part in case.split("!!")]
    ours, _, gas = [part.strip() for part in case.partition("=>")]
    lines = ours.split("|")
    skipped = checked_position(lines)
    gas_lines = expand(gas.split("|")) if gas else [translate(line) for line in expand(lines)]
    reference = disassemble("\n".join(gas_lines))[skipped]
    if override is None:
        return ours, render(reference)
    mine = disassemble(override_source(override))
    if len(mine) != 1 or not same_instruction(mine[0], reference):
        shown = " / ".join(i[2] for i in mine)
        raise ValueError(f"{override} disassembles to '{shown}', GNU as means '{reference[2]}'")
    return ours, override


def main():
    output = ["# Generated by make_table_expectations.py from table-statements.txt; do not edit.",
              "# statement | expected bytes (+name: the symbol's address that the linker appends)"]
    failures = 0
    with open(STATEMENTS) as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip():
                continue
            if line.startswith("#"):
                output.append(line)
                continue
            try:
                statement, expected = expectation(line)
                output.append(f"{statement} | {expected}")
            except (ValueError, IndexError) as error:
                failures += 1
                print(f"table-statements.txt:{number}: {line}: {error}", file=sys.stderr)
    with open(EXPECTATIONS, "w") as f:
        f.write("\n".join(output) + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
