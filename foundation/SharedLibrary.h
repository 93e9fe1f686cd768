// Libraries that only some work needs (the emulator, the disassembler) are
// opened on first use instead of being linked: a process that never needs
// them, such as the assembler's command line, then never maps them. Each such
// library has one table of its typed functions, filled through this class.
#pragma once

#include <stdexcept>
#include <string>

// The library cannot be opened or lacks a function; the message names it.
class ELibraryMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A library opened by its SONAME (the loader's search path decides where it
// comes from, never a path from outside). It stays loaded for the rest of the
// process, so the functions bound from it stay valid.
class TSharedLibrary {
public:
    explicit TSharedLibrary(std::string Soname);

    // Sets Function to the library's function Name.
    template <typename TFunction> void Bind(TFunction& Function, const char* Name) const {
        Function = reinterpret_cast<TFunction>(Address(Name));
    }

private:
    void* Address(const char* Name) const;

    std::string Soname;
    void* Handle = nullptr;
};
