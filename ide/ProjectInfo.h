// Facts about the product shown to the user, each kept in one place.
#pragma once

inline constexpr const char* ProductTitle = "Ombrix";
inline constexpr const char* ProductDescription = "Entwicklungsumgebung für 32-Bit-x86-Assembler";
// One number for both programs, from the build.
inline constexpr const char* ProductVersion = "Version: " OMBRIX_VERSION;
inline constexpr const char* ProductCredits =
    "Geschrieben von den Ombrix-Entwicklern; Emulation mit Unicorn, Oberfläche mit Qt.";
// The address the About box copies to the clipboard.
inline constexpr const char* ContactAddress = "maintainers@users.noreply.c-seed-89902c2f.example";
