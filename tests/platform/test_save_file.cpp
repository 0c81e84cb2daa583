// Whole-file saves: content and modes, and temporary files that a killed
// save left behind are cleaned at the next save of the same file.
#include "platform/save_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string read(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

unsigned modeOf(const std::string &path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// The pid of a process that has ended.
pid_t deadPid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(SaveFile, ReplacesWholeAndKeepsTheModeOfAnExistingFile) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("teach").toStdString();
    platform::saveFile(path, "first");
    EXPECT_EQ(read(path), "first");
    EXPECT_EQ(modeOf(path), 0644u);
    ::chmod(path.c_str(), 0600);
    platform::saveFile(path, "second");
    EXPECT_EQ(read(path), "second");
    EXPECT_EQ(modeOf(path), 0600u);
    platform::saveFile(path, "third", 0640, false);
    EXPECT_EQ(modeOf(path), 0640u);

    EXPECT_THROW(platform::saveFile(dir.filePath("missing/teach").toStdString(), "x"), std::runtime_error);
}

TEST(SaveFile, TemporariesOfADeadSaveGoAtTheNextSaveOfTheSameFile) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString() + "/";
    const std::string dead = std::to_string(deadPid()), alive = std::to_string(::getpid());
    const std::string pick = platform::saveTempPrefix("pick"), place = platform::saveTempPrefix("place");
    ASSERT_NE(pick, place);
    const std::string stale = d + pick + dead + "-a1B2c3";
    const std::vector<std::string> kept = {
        d + pick + alive + "-Zz9Yy8", // a save in progress in a live process
        d + place + dead + "-a1B2c3", // another file's
        d + "pick.backup",            // the user's own
        d + "pick.a1B2c3",
    };
    for (const auto &f : kept)
        std::ofstream(f) << "x";
    std::ofstream(stale) << "half a teach fi";

    platform::saveFile(d + "pick", "whole");
    EXPECT_FALSE(exists(stale));
    for (const auto &f : kept)
        EXPECT_TRUE(exists(f)) << f;
    EXPECT_EQ(read(d + "pick"), "whole");
}

// Any name the folder takes can be saved: the temporary name does not grow
// with it.
TEST(SaveFile, LongestNamesSave) {
    QTemporaryDir dir;
    for (std::size_t length : {200u, 240u, 255u}) {
        const std::string path = dir.filePath(QString(int(length), 'p')).toStdString();
        EXPECT_NO_THROW(platform::saveFile(path, "whole")) << length;
        EXPECT_EQ(read(path), "whole") << length;
    }
}

} // namespace
