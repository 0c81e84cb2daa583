// The virtual controller and one command client for a whole test suite, with
// the controller's I/O words read and set over its control channel.
#pragma once

#include "link/rblib3.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class IoControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim_ = std::make_unique<simtest::SimProcess>();
        rb_ = std::make_shared<rblib3::Robot>("127.0.0.1", sim_->commandPort());
        ASSERT_TRUE(rb_->open());
    }
    static void TearDownTestSuite() {
        rb_.reset();
        sim_.reset();
    }
    void TearDown() override { sim().control("faults clear"); }

    static simtest::SimProcess &sim() { return *sim_; }
    static long long word(int w) { return std::stoll(sim().controlOk("io " + std::to_string(w))); }
    static void setWord(int w, long long v) {
        sim().controlOk("io " + std::to_string(w) + " " + std::to_string(v));
    }
    static std::shared_ptr<rblib3::Robot> client() { return rb_; }

private:
    static inline std::unique_ptr<simtest::SimProcess> sim_;
    static inline std::shared_ptr<rblib3::Robot> rb_;
};
