/*
 * Opens a library by SONAME when constructed and resolves named functions for Bind; a failed open
 * and a missing symbol each throw ELibraryMissing.
 */
#include "foundation/SharedLibrary.h"

#include <dlfcn.h>
#include <utility>

TSharedLibrary::TSharedLibrary(std::string Soname) : Soname(std::move(Soname)) {
    // RTLD_NOW binds every symbol during the open, so an unresolved dependency fails here rather
    // than at a later call.
    Handle = dlopen(this->Soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle)
        throw ELibraryMissing("Die Bibliothek " + this->Soname + " lässt sich nicht laden (" + dlerror() +
                              ").");
}

void* TSharedLibrary::Address(const char* Name) const {
    void* Function = dlsym(Handle, Name);
    if (!Function)
        throw ELibraryMissing("Der Bibliothek " + Soname + " fehlt die Funktion " + Name + ".");
    return Function;
}
