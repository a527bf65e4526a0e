// orvelle's Linux program on an X display of its own (Xvfb, on a display it
// picks itself), driven as a person at the club drives it; each case with
// fenmar-sim as the clock. CTest runs each case as a process of its own, so
// each has a display of its own too.
#include "x_display.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

class Display : public testing::Environment {
public:
    void SetUp() override
    {
        display_ = std::make_unique<testkit::OwnDisplay>();
        if (!display_->up())
            FAIL() << display_->error();
    }
    void TearDown() override { display_.reset(); }

private:
    std::unique_ptr<testkit::OwnDisplay> display_;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new Display);
    return RUN_ALL_TESTS();
}
