# Writes a benchmark program of N statements: one label every five statements,
# about a third of the statements jumps (short and near, forward and back),
# the rest register arithmetic. FLAVOR=ombrix writes Ombrix source,
# FLAVOR=gas the same program for GNU as in Intel syntax, FLAVOR=nasm for NASM.
#   awk -v N=5000 -v FLAVOR=ombrix -f generate-program.awk
function label(k) { return (FLAVOR == "ombrix" ? "@L" : "L") k }
function clamp(k) { return k < 0 ? 0 : (k > last ? last : k) }
BEGIN {
    last = int((N - 1) / 5)
    split("mov eax, ebx|add ecx, 5|xor edx, edx|inc esi|sub eax, 200|cmp ecx, edx|and ebx, 255|dec edi", plain, "|")
    split("jmp|jne|je|jnz|jc|jmp", jumps, "|")
    if (FLAVOR == "gas") print ".intel_syntax noprefix\n.text"
    else if (FLAVOR == "nasm") print "bits 32\nsection .text"
    else print ".code"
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
            print "    " plain[1 + (i % 8)]
        }
    }
    print "    ret"
}
