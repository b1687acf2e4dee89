// The tests' X server: started by the first test that opens a window, stopped after the last
// test by a GoogleTest environment, so tests that never draw never start it.
#include <gtest/gtest.h>

#include "sdl_xvfb.h"

namespace sdl_test {
namespace {

XvfbServer& Server() {
    static XvfbServer server;
    return server;
}

class XvfbEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Server().Stop(); }
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace

std::string EnsureDisplay() {
    static std::string failure;
    if (Server().Running() || !failure.empty()) return failure;
    failure = Server().Start();
    return failure;
}

}  // namespace sdl_test
