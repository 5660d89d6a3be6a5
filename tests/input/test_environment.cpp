// The environment every input test runs in: headless (no devices are
// opened) and with a settings file of its own, set before any test asks the
// settings store for its path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

struct InputTestEnvironment {
  InputTestEnvironment() {
    setenv("MARL_HEADLESS", "1", 1);
    auto dir = std::filesystem::temp_directory_path() /
               ("marl_input_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("MARL_SETTINGS", (dir / "settings.ini").c_str(), 1);
    unsetenv("MARL_INPUT_SCRIPT");
    dir_ = dir;
  }
  ~InputTestEnvironment() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

const InputTestEnvironment environment;

}  // namespace
