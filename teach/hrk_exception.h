// The one error type of the teach data modules. Reading, writing and using a
// teach file all fail with it, so a page catches one type and shows what().
#pragma once

#include <stdexcept>
#include <string>

class HRK_Error : public std::runtime_error {
public:
    explicit HRK_Error(const std::string &message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};
