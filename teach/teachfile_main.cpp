/*
 * Hands the arguments after the program name to teachfileTool and returns its exit code.
 */
#include "teach/teachfile_tool.h"

#include <iostream>

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return teachfileTool(args, std::cout, std::cerr);
}
