// Whole-file saves that a crash or a kill cannot leave half written.
#pragma once

#include <string>

namespace platform {

// Writes `data` to a temporary file beside `path` and renames it over `path`
// once every byte is on the disk, so the target is either the old or the new
// file. A new file gets `mode`; an existing one keeps its permissions unless
// `keepMode` is false. Temporary files left by an earlier save of the same
// file whose process has died (killed midway) are removed first. After the
// rename the folder is flushed too, so that a power cut cannot undo it.
// Throws std::runtime_error naming the file on failure; the target is then
// unchanged unless only the folder's flush failed.
void saveFile(const std::string &path, const std::string &data, unsigned mode = 0644, bool keepMode = true);

// Temporary files of a save of `base` are named this prefix, the writer's
// pid, "-" and six random characters: hidden, never mistaken for a file of
// the user's, telling which process wrote them, and of a fixed length, so
// that any name the folder takes can be saved.
std::string saveTempPrefix(const std::string &base);

} // namespace platform
