// A shared library opened on first use instead of being linked in: a feature
// the operator may never touch (FTP, sound) then costs no memory until it is
// used. Only the layers in platform/ use it.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class SharedLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SharedLibrary {
public:
    // Opens `soname` (e.g. "libcurl.so.4"); throws SharedLibraryError naming
    // it and saying why when the dynamic linker cannot load it.
    explicit SharedLibrary(const std::string &soname);
    // Closes it: the dynamic linker unloads it (and what it alone pulled in)
    // once nothing else holds it. Nothing from it may be used after this.
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    const std::string &name() const { return name_; }

    // Points `f` at the library's function `symbol` (searched in the library
    // and in those it depends on); throws SharedLibraryError when there is none.
    template <typename Function> void bind(Function &f, const char *symbol) const {
        f = reinterpret_cast<Function>(address(symbol));
    }

private:
    void *address(const char *symbol) const;

    std::string name_;
    void *handle_ = nullptr;
};

} // namespace platform
