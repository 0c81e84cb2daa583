#pragma once

#include <functional>

class Pendant;

// Runs the pendant program and returns its exit status. `running` is called
// once the main window shows and the threads run, before the event loop.
int runPendant(int argc, char *argv[], const std::function<void(Pendant &)> &running = {});
