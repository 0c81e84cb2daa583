// Small file helpers of the virtual controller's services.
#pragma once

#include <string>

namespace sim::services {

// Writes `data` to a temporary file beside `path`, then renames it into place.
// Throws std::runtime_error naming the file on failure.
void writeFileAtomically(const std::string &path, const std::string &data, unsigned mode);

// Reads a whole file; throws std::runtime_error when it cannot be read.
std::string readFile(const std::string &path);

} // namespace sim::services
