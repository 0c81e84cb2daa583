/*
 * Shares the controller's status text with other processes by rewriting one mapped block. open()
 * creates and maps the block and publishes a first record, so readers find one before start()
 * launches the periodic thread. stop() ends that thread, then unmaps and removes the object.
 * Publishing relies on one writer at a time, as the counter is loaded and stored in separate
 * steps.
 */
#include "sim/shm_publisher.h"

#include "platform/clock.h"
#include "platform/thread_name.h"
#include "qx90shm.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

ShmPublisher::ShmPublisher(Controller &controller, std::string name, double period)
    : controller_(controller), name_(std::move(name)), period_(period) {}

ShmPublisher::~ShmPublisher() { stop(); }

bool ShmPublisher::open(std::string *error) {
    if (name_.size() < 2 || name_[0] != '/' || name_.find('/', 1) != std::string::npos) {
        if (error) *error = "shared-memory name must be one '/' followed by a name: " + name_;
        return false;
    }
    int fd = shm_open(name_.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ftruncate(fd, sizeof(qx90shm_block)) != 0) {
        // The error text is built before close(), which may change errno.
        if (error) *error = "cannot create shared memory " + name_ + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    void *p = mmap(nullptr, sizeof(qx90shm_block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        if (error) *error = "cannot map shared memory " + name_ + ": " + std::strerror(errno);
        return false;
    }
    block_ = static_cast<qx90shm_block *>(p);
    // A block left by an earlier run may be odd; start from an even count.
    __atomic_store_n(&block_->sequence, __atomic_load_n(&block_->sequence, __ATOMIC_RELAXED) & ~1u,
                     __ATOMIC_RELEASE);
    publishOnce();
    return true;
}

void ShmPublisher::publishOnce() {
    if (!block_) return;
    std::string rec = controller_.statusRecord();
    // Cut to 4095 bytes at most, as the reader rejects a length that reaches the capacity and the
    // NUL needs its place.
    if (rec.size() >= QX90SHM_CAPACITY) rec.resize(QX90SHM_CAPACITY - 1);
    uint32_t seq = __atomic_load_n(&block_->sequence, __ATOMIC_RELAXED);
    // From 6 the counter goes to 7 for the change and to 8 after it. The fence keeps the new bytes
    // from becoming visible before the odd value.
    __atomic_store_n(&block_->sequence, seq + 1, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    std::memcpy(block_->record, rec.data(), rec.size());
    block_->record[rec.size()] = '\0';
    __atomic_store_n(&block_->length, static_cast<uint32_t>(rec.size()), __ATOMIC_RELAXED);
    __atomic_store_n(&block_->magic, QX90SHM_MAGIC, __ATOMIC_RELAXED);
    __atomic_store_n(&block_->sequence, seq + 2, __ATOMIC_RELEASE);
}

void ShmPublisher::start() {
    thread_ = std::thread([this] {
        platform::nameThisThread("shm-publish");
        while (!stop_) {
            publishOnce();
            platform::sleep(period_);
        }
    });
}

void ShmPublisher::stop() {
    stop_ = true;
    // The thread writes through block_, so it must end before the unmapping.
    if (thread_.joinable()) thread_.join();
    if (block_) {
        munmap(block_, sizeof(qx90shm_block));
        block_ = nullptr;
        shm_unlink(name_.c_str());
    }
}

} // namespace sim
