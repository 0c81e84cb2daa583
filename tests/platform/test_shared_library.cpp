/*
 * Binds cos from libm into a typed function pointer and calls it, then checks that a missing
 * function and a missing library both raise SharedLibraryError with the missing name in its
 * message.
 */
#include "platform/shared_library.h"

#include <gtest/gtest.h>

using platform::SharedLibrary;
using platform::SharedLibraryError;

TEST(SharedLibrary, BindsFunctionsAndNamesWhatIsMissing) {
    SharedLibrary libm("libm.so.6");
    double (*cosine)(double) = nullptr;
    libm.bind(cosine, "cos");
    ASSERT_NE(cosine, nullptr);
    // cos(0) is exactly 1, so plain equality needs no tolerance.
    EXPECT_EQ(cosine(0.0), 1.0);

    try {
        libm.bind(cosine, "no_such_function");
        FAIL() << "a missing function was bound";
    } catch (const SharedLibraryError &e) {
        EXPECT_NE(std::string(e.what()).find("no_such_function"), std::string::npos) << e.what();
    }
    try {
        SharedLibrary missing("libqx90-missing.so.1");
        FAIL() << "a missing library was loaded";
    } catch (const SharedLibraryError &e) {
        EXPECT_NE(std::string(e.what()).find("libqx90-missing.so.1"), std::string::npos) << e.what();
    }
}
