// Kept versions of teach files, so that an operator can go back to what a
// program held before: one owner-only folder per program under the versions
// folder, one file per version written whole (a kill leaves the old set, never
// half a version), the newest kKeep per program.
//
// A version file is one line of JSON describing it (time, who, what changed,
// why kept) followed by the teach file's bytes exactly as they were.
#pragma once

#include <string>
#include <vector>

class TeachVersions {
public:
    static constexpr int kKeep = 50;

    struct Info {
        std::string time;                 // pendant clock text
        std::string who;                  // login level and name
        std::vector<std::string> changed; // records changed against the version before
        std::string note;                 // why it was kept ("before upload", "restore", ...)
    };
    struct Version {
        std::string path;
        long number = 0; // grows with every version kept for the program
        Info info;
    };

    explicit TeachVersions(std::string folder) : folder_(std::move(folder)) {}
    const std::string &folder() const { return folder_; }

    // Keeps `content` as the program's newest version unless the newest one
    // already holds exactly these bytes; then drops the oldest beyond kKeep.
    // The changed records are worked out against the newest version when
    // info.changed is empty. Returns false when nothing new was kept. Throws
    // std::runtime_error when the version cannot be written.
    bool keep(const std::string &program, const std::string &content, Info info);

    // Newest first; unreadable files are left out.
    std::vector<Version> list(const std::string &program) const;
    // The teach file's bytes of a version; throws std::runtime_error.
    static std::string content(const Version &v);
    // Reads a version file's description; throws std::runtime_error.
    static Version read(const std::string &path);

    std::string programFolder(const std::string &program) const;

private:
    long nextNumber(const std::string &program, const std::vector<Version> &kept) const;
    std::string folder_;
};
