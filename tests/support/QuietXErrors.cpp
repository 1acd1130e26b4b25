// A test binary that compiles this file ignores X errors from its first test on: a
// window torn down while the render thread still draws may draw an X error that would
// otherwise end the process.
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

namespace
{
struct QuietXErrors : public ::testing::Environment
{
    void SetUp() override { hw::test::ignoreXErrors(); }
};

const auto* const quietXErrors = ::testing::AddGlobalTestEnvironment (new QuietXErrors);
} // namespace
