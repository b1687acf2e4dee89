#pragma once
// Shared by the data-folder, preference-store and settings tests: a fresh folder per test and
// a way to see what was logged.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/CapturedLog.h"
#include "tests/support/TempFolder.h"

namespace store_test {

using test_support::TempFolder;

using test_support::CapturedLog;

}  // namespace store_test
