// The teach data being worked on: replaced whole on every file choice, read
// by the pages and written with the live position by the status reader's
// thread, so it is handed over only as a whole shared object.
#pragma once

#include <memory>

class tempTeachData;

class WorkingCopy {
public:
    std::shared_ptr<tempTeachData> get() const { return std::atomic_load(&td_); }
    void set(std::shared_ptr<tempTeachData> td) { std::atomic_store(&td_, std::move(td)); }
    // The pointer itself, for code that loads and stores it atomically on its
    // own (the pages that still reach it through the window).
    std::shared_ptr<tempTeachData> &shared() { return td_; }

private:
    std::shared_ptr<tempTeachData> td_;
};
