/*
 * Hands the command line to runPendant and returns its exit status.
 */
#include "app/pendant_main.h"

int main(int argc, char *argv[]) { return runPendant(argc, argv); }
