// Runs a fuzz target's entry over every file of the folders given, so that the
// seed corpus and every crash input kept in it stay regression tests of the
// normal build. Exit status 0 when every input ran through.
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size);

int main(int argc, char **argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        DIR *d = opendir(argv[i]);
        if (!d) {
            std::fprintf(stderr, "cannot read folder %s\n", argv[i]);
            return 2;
        }
        std::vector<std::string> names;
        while (const dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(std::string(argv[i]) + "/" + e->d_name);
        closedir(d);
        for (const auto &name : names) {
            std::ifstream in(name, std::ios::binary);
            const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::printf("%s\n", name.c_str());
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char *>(data.data()), data.size());
            ++files;
        }
    }
    std::printf("%d inputs ran through\n", files);
    return files > 0 ? 0 : 2;
}
