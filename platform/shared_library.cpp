/*
 * Wraps the dynamic linker so that a library is held for as long as its object lives and failed
 * calls become exceptions.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const std::string &soname) : name_(soname) {
    // RTLD_LOCAL: its symbols stay out of the way of anything loaded later.
    handle_ = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *why = ::dlerror();
        throw SharedLibraryError("cannot load " + soname + ": " + (why ? why : "unknown error"));
    }
}

// The handle is never null here, as a constructor that throws leaves no object to destroy.
SharedLibrary::~SharedLibrary() { ::dlclose(handle_); }

void *SharedLibrary::address(const char *symbol) const {
    ::dlerror();
    // The older error text was dropped just before, so a message read below belongs to this
    // lookup.
    void *p = ::dlsym(handle_, symbol);
    if (!p) {
        const char *why = ::dlerror();
        throw SharedLibraryError(name_ + " has no " + symbol +
                                 (why ? std::string(": ") + why : std::string()));
    }
    return p;
}

} // namespace platform
