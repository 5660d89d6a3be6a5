// The button assignment in the user's settings store: written as 25 bytes,
// read back, and stored values that lie outside the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/kv_input.h"
#include "platform/settings_store.h"

namespace marl::input {
namespace {

using platform::SettingsStore;

// Each test gets its own key under one common root, so a value written by one test is never the
// one another test reads.
std::string UniqueKey(const char* test) { return std::string("Software\\Corvane\\Test\\") + test; }

TEST(AssignSettings, WrittenAsTwentyFiveBytesAndReadBack) {
  const std::string key = UniqueKey("RoundTrip");
  ButtonAssign custom;
  // Byte i holds (i * 7) % 30: byte 5 gets 35 % 30 = 5 and byte 9 gets 63 % 30 = 3. Every byte
  // therefore stays within 0..29, the range SetAssign accepts.
  for (int i = 0; i < kAssignSize; ++i) custom[i] = static_cast<uint8_t>((i * 7) % 30);
  {
    CKvInput in(nullptr);
    in.SetAssign(custom);
    // The object is written and destroyed inside the block, so the check below reads what the
    // store holds and not what an object still has.
    in.WriteSettings(key);
  }
  auto stored = SettingsStore::User().GetBinary(key, "ButtonAssign");
  ASSERT_TRUE(stored.has_value());
  // The stored value must be exactly the 25 table bytes in table order, with no header and no
  // padding.
  EXPECT_EQ(*stored, std::vector<uint8_t>(custom.begin(), custom.end()));
  CKvInput again(nullptr);
  again.ReadSettings(key);
  EXPECT_EQ(again.GetAssign(), custom);
}

TEST(AssignSettings, MissingKeyKeepsTheDefaults) {
  CKvInput in(nullptr);
  in.ReadSettings(UniqueKey("NeverWritten"));
  EXPECT_EQ(in.GetAssign(), DefaultButtonAssign());
}

struct StoredValueCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::vector<std::pair<int, uint8_t>> changed;
};

class StoredValue : public ::testing::TestWithParam<StoredValueCase> {};

TEST_P(StoredValue, ReadIntoTheTable) {
  const std::string key = UniqueKey(GetParam().name);
  ASSERT_TRUE(SettingsStore::User().SetBinary(key, "ButtonAssign", GetParam().bytes));
  CKvInput in(nullptr);
  in.ReadSettings(key);
  ButtonAssign expected = DefaultButtonAssign();
  // Only the listed bytes differ from the defaults. In "Short" two bytes are stored, so bytes 0
  // and 1 take 0 and 18 and bytes 2..24 keep the factory layout.
  for (auto [i, v] : GetParam().changed) expected[i] = v;
  EXPECT_EQ(in.GetAssign(), expected);
}

// A stored byte of 30, or a value longer than 25 bytes, leaves the whole table at the defaults. A
// full-length value whose bytes are all within 0..29, 29 included, replaces every byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValue,
    ::testing::Values(
        StoredValueCase{"Short", {0, 18}, {{0, 0}, {1, 18}}},
        StoredValueCase{"OutOfRangeByteKeepsAll",
                        [] { std::vector<uint8_t> v(25, 11); v[12] = 30; return v; }(), {}},
        StoredValueCase{"TooLongKeepsAll", std::vector<uint8_t>(40, 0), {}},
        StoredValueCase{"SlotTwentyNine", [] { std::vector<uint8_t> v(25, 0); v[20] = 29; return v; }(),
                        [] {
                          std::vector<std::pair<int, uint8_t>> c;
                          // The expected table for "SlotTwentyNine" is 25 entries of 0, except
                          // byte 20, which holds 29.
                          for (int i = 0; i < 25; ++i) c.push_back({i, i == 20 ? 29 : 0});
                          return c;
                        }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AssignSettings, AValueOfAnotherTypeKeepsTheDefaults) {
  // A number where the table belongs is not a table: the defaults stay.
  const std::string key = UniqueKey("Dword");
  // The value is stored as a 32-bit number instead of binary data, under the same name the table
  // uses.
  ASSERT_TRUE(SettingsStore::User().SetDword(key, "ButtonAssign", 0x0C000B12u));
  CKvInput in(nullptr);
  in.ReadSettings(key);
  EXPECT_EQ(in.GetAssign(), DefaultButtonAssign());
}

}  // namespace
}  // namespace marl::input
