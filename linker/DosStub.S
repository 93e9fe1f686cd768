# The DOS program at the start of every executable the linker writes. Started
# under MS-DOS it prints that the program needs Windows and exits with code 1.
# The message is in code page 437 (0x94 is the o with umlaut).
# Rebuild data/stub.hex (a binary file despite its name; .code16 selects 16-bit code) with:
#   as --32 -o stub.o linker/DosStub.S && objcopy -O binary -j .text stub.o data/stub.hex
        .intel_syntax noprefix
        .code16
        .text
start:
        push    cs              # DS := CS, the message lies in this segment
        pop     ds
        mov     dx, offset message
        mov     ah, 0x09        # DOS: write the $-terminated string at DS:DX
        int     0x21
        mov     ax, 0x4C01      # DOS: exit with code 1
        int     0x21
message:
        .ascii  "Dieses Programm ben\x94tigt Windows.\r\n$"
