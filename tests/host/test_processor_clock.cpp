// The smooth-mode default from the processor clock the system reports.
#include <gtest/gtest.h>

#include "host/message_texts.h"
#include "host/processor_clock.h"
#include "platform/key_state.h"

namespace marl::host {
namespace {

TEST(ProcessorClock, ReadsCpufreqThenCpuinfo) {
  // The first text is read as kHz, so 3400000 gives 3400 MHz and wins over cpuinfo's 800. When the
  // first text is empty, the cpu MHz line is read despite its tabs. Nothing readable gives 0.
  EXPECT_DOUBLE_EQ(ProcessorClockMhz("3400000\n", "cpu MHz : 800.0\n"), 3400.0);
  EXPECT_DOUBLE_EQ(ProcessorClockMhz("", "processor : 0\ncpu MHz\t\t: 2099.998\n"), 2099.998);
  EXPECT_DOUBLE_EQ(ProcessorClockMhz("junk", "nothing here"), 0.0);
}

TEST(ProcessorClock, SmoothModeThreshold) {
  // The switch lies between 1490 and 1491 MHz.
  EXPECT_EQ(DefaultSmoothMode(1490.0), 0);
  EXPECT_EQ(DefaultSmoothMode(1491.0), 1);
  EXPECT_EQ(DefaultSmoothMode(0.0), 1);  // unknown: today's processors are fast
}

TEST(MessageTexts, NumbersAndAccelerators) {
  // Unused numbers give empty text. F1 maps to a system command, and Return is found only when the
  // second argument is true.
  EXPECT_EQ(LoadMessageText(12), "脚本已经被备分。");
  EXPECT_EQ(LoadMessageText(13), "属性(&P)\tF1");
  EXPECT_EQ(LoadMessageText(5), "");
  EXPECT_EQ(LoadMessageText(16), "");
  const Accelerator* f1 = FindAccelerator(platform::kVkF1, false);
  ASSERT_NE(f1, nullptr);
  EXPECT_TRUE(f1->system_command);
  EXPECT_EQ(f1->command, kCmdSettings);
  ASSERT_NE(FindAccelerator(platform::kVkReturn, true), nullptr);
  EXPECT_EQ(FindAccelerator(platform::kVkReturn, false), nullptr);
  EXPECT_EQ(FindAccelerator(platform::kVkF2, false)->command, kCmdShowRate);
}

}  // namespace
}  // namespace marl::host
