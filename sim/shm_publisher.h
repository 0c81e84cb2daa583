// Publishes the controller's status record into POSIX shared memory at a fixed
// period (layout and reader in sim/shm/qx90shm.h).
#pragma once

#include "sim/controller.h"

#include <atomic>
#include <string>
#include <thread>

struct qx90shm_block;

namespace sim {

class ShmPublisher {
public:
    ShmPublisher(Controller &controller, std::string name, double period = 0.01);
    ~ShmPublisher();
    bool open(std::string *error);
    void start();
    void stop(); // also removes the shared-memory object
    void publishOnce();
    const std::string &name() const { return name_; }

private:
    Controller &controller_;
    std::string name_;
    double period_;
    qx90shm_block *block_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace sim
