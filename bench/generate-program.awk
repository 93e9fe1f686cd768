# Writes a benchmark program of N statements: one label every five statements,
# about a third of the statements jumps (short and near, forward and back),
# the rest register arithmetic and memory operands (data symbols, indexed
# addresses with one- and four-byte displacements, a symbol with an index).
# FLAVOR=ombrix writes Ombrix source, FLAVOR=gas the same program for GNU as in
# Intel syntax (its data names global, so that an address field holds only the
# constant added, as Ombrix's does).
#   awk -v N=5000 -v FLAVOR=ombrix -f generate-program.awk
function label(k) { return (FLAVOR == "ombrix" ? "@L" : "L") k }
function clamp(k) { return k < 0 ? 0 : (k > last ? last : k) }
BEGIN {
    last = int((N - 1) / 5)
    plain = "mov eax, ebx|add ecx, 5|xor edx, edx|inc esi|sub eax, 200|cmp ecx, edx|and ebx, 255|dec edi"
    memory = "mov eax, [ebx+ecx*4+8]|mov [esi+edi*2+1000], edx|add eax, wert|mov wert, ecx|" \
             "lea edx, [tabelle+ecx*4]|mov dword ptr [ebp-8], 7|cmp eax, [tabelle+4]|sub [ebx], esi"
    count = split(plain "|" memory, statements, "|")
    split("jmp|jne|je|jnz|jc|jmp", jumps, "|")
    if (FLAVOR == "gas") {
        print ".intel_syntax noprefix\n.data\n.globl wert\nwert: .long 0\n.globl tabelle\ntabelle: .fill 64, 4, 0\n.text"
    } else {
        print ".data\nwert dd 0\ntabelle dd 64 dup(0)\n.code"
    }
    for (i = 0; i < N; i++) {
        if (i % 5 == 0) print label(i / 5) ":"
        here = int(i / 5)
        if (i % 3 == 0) {
            kind = (i / 3) % 4
            if (kind == 0) target = clamp(here - 1)       # short, back
            else if (kind == 1) target = clamp(here + 2)  # short, forward
            else if (kind == 2) target = clamp(here - 60) # near, back
            else target = clamp(here + 60)                # near, forward
            print "    " jumps[1 + (i % 6)] " " label(target)
        } else {
            print "    " statements[1 + (i % count)]
        }
    }
    print "    ret"
}
