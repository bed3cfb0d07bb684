// The memory slots, from SMBIOS tables built byte by byte for each case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/memscale.h"
#include "judge/judge.h"
#include "output/output.h"
#include "saved/saved.h"
#include "text/text.h"
#include "report_notes.h"
#include "report_parts.h"
#include "machine/read.h"

namespace {

// ---- the memory slots, from SMBIOS tables made for each case ----

// A structure of the table: its formatted part (header included) and its
// strings.
std::string Structure(std::string formatted, const std::vector<std::string>& strings) {
  std::string s = formatted;
  for (const std::string& text : strings) s += text + '\0';
  s += strings.empty() ? std::string(2, '\0') : std::string(1, '\0');
  return s;
}

void PutWord(std::string* s, size_t at, unsigned value) {
  (*s)[at] = static_cast<char>(value & 0xFF);
  (*s)[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void PutDword(std::string* s, size_t at, unsigned long value) {
  PutWord(s, at, value & 0xFFFF);
  PutWord(s, at + 2, value >> 16 & 0xFFFF);
}

// A memory device (type 17) of the given formatted length, as versions of
// SMBIOS lay it out: 0x15 (2.1), 0x28 (2.8), 0x5C (3.3). Fields past the
// length are not written.
struct Slot {
  size_t length;
  unsigned size;          // the size word: MiB, bit 15 KiB, 0x7FFF extended, 0xFFFF unknown
  unsigned type;          // the memory type byte
  unsigned speed;         // rated, MT/s; 0xFFFF: the extended one
  unsigned configured;    // MT/s; 0xFFFF: the extended one
  unsigned long extended_size, extended_speed, extended_configured;
  std::string locator;
};

std::string MemoryDevice17(const Slot& d) {
  std::string s(d.length, '\0');
  s[0] = 17;
  s[1] = static_cast<char>(d.length);
  PutWord(&s, 0x0C, d.size);
  s[0x10] = d.locator.empty() ? 0 : 1;
  s[0x12] = static_cast<char>(d.type);
  if (d.length >= 0x17) PutWord(&s, 0x15, d.speed);
  if (d.length >= 0x20) PutDword(&s, 0x1C, d.extended_size);
  if (d.length >= 0x22) PutWord(&s, 0x20, d.configured);
  if (d.length >= 0x58) PutDword(&s, 0x54, d.extended_speed);
  if (d.length >= 0x5C) PutDword(&s, 0x58, d.extended_configured);
  return Structure(s, d.locator.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{d.locator});
}

// Other structures the table holds: the firmware (type 0) with strings, a
// memory array (type 16) without, and the end (type 127).
const std::string kFirmware = Structure(std::string("\x00\x18\x00\x00\x01\x02", 6) +
                                            std::string(0x18 - 6, '\0'),
                                        {"Vendor Inc.", "1.2.3"});
const std::string kMemoryArray = Structure(std::string("\x10\x17\x01\x00", 4) +
                                               std::string(0x17 - 4, '\0'),
                                           {});
const std::string kEnd = Structure(std::string("\x7F\x04\xFF\xFF", 4), {});

constexpr unsigned kDdr4 = 0x1A, kDdr5 = 0x22, kUnknownType = 0x02;

std::string Slots(const std::vector<Slot>& slots, int times = 1) {
  std::string table = kFirmware + kMemoryArray;
  for (int k = 0; k < times; ++k) {
    for (const Slot& d : slots) table += MemoryDevice17(d);
  }
  return table + kEnd;
}

const Slot kDimm = {0x28, 4096, kDdr4, 2666, 2666, 0, 0, 0, "A1"};

struct SmbiosCase {
  const char* name;
  std::string table;
  const char* described;
  std::vector<std::string> locators;   // of every slot read, in order
};

const SmbiosCase kSmbiosCases[] = {
    // A server's channels, half filled: 32 GiB DDR5 at 4800 beside empty
    // slots. 32 GiB is past the size word's 32767 MiB: the extended size.
    {"ServerHalfFilled",
     Slots({{0x5C, 0x7FFF, kDdr5, 4800, 4800, 32768, 0, 0, "P0 CHANNEL A"},
            {0x5C, 0, kUnknownType, 0, 0, 0, 0, 0, "P0 CHANNEL B"}},
           8),
     "8 x DDR5-4800, 256 GiB, 8 slots empty",
     {"P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A",
      "P0 CHANNEL B", "P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A", "P0 CHANNEL B",
      "P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A", "P0 CHANNEL B", "P0 CHANNEL A",
      "P0 CHANNEL B"}},
    // Firmware that says "Unknown" for the speed (0): told as such.
    {"SpeedUnknown", Slots({{0x28, 8192, kDdr4, 0, 0, 0, 0, 0, "DIMM0"}}, 2),
     "2 x DDR4 (speed not told), 16 GiB", {"DIMM0", "DIMM0"}},
    // Run below their rating.
    {"SlowerThanRated", Slots({{0x28, 16384, kDdr4, 3200, 2933, 0, 0, 0, "A1"}}, 4),
     "4 x DDR4-2933 (rated 3200), 64 GiB", {"A1", "A1", "A1", "A1"}},
    // Sizes and speeds past the words: the extended fields.
    {"Extended", Slots({{0x5C, 0x7FFF, kDdr5, 0xFFFF, 0xFFFF, 65536, 8800, 8000, "A1"}}),
     "1 x DDR5-8000 (rated 8800), 64 GiB", {"A1"}},
    // SMBIOS 2.1: no speed fields at all; size in KiB.
    {"Version21", Slots({{0x15, 0x8000 | 16384, 0x0F, 0, 0, 0, 0, 0, ""}}),
     "1 x SDRAM (speed not told), 16 MiB", {""}},
    // Size not told, type not one named.
    {"SizeAndTypeUnknown", Slots({{0x28, 0xFFFF, kUnknownType, 2400, 2400, 0, 0, 0, "X"}}),
     "1 x memory of unknown type at 2400 MT/s (1 device of unknown size)", {"X"}},
    // Only empty slots.
    {"AllEmpty", Slots({{0x28, 0, kUnknownType, 0, 0, 0, 0, 0, "A1"}}, 2), "2 slots empty",
     {"A1", "A1"}},
    // A table cut inside a device: the devices before it are kept.
    {"CutShort",
     Slots({kDimm, kDimm}).substr(0, kFirmware.size() + kMemoryArray.size() +
                                         MemoryDevice17(kDimm).size() + 20),
     "1 x DDR4-2666, 4 GiB", {"A1"}},
    {"Nothing", "", "", {}},
    // Exactly 1 GiB in all, from one device or two.
    {"OneGiB", Slots({{0x28, 1024, kDdr4, 2666, 2666, 0, 0, 0, "A1"}}), "1 x DDR4-2666, 1 GiB",
     {"A1"}},
    {"OneGiBInTwo", Slots({{0x28, 512, kDdr4, 2666, 2666, 0, 0, 0, "A1"}}, 2),
     "2 x DDR4-2666, 1 GiB", {"A1", "A1"}},
    // More devices of the largest size SMBIOS states than a 64-bit count of
    // bytes holds: 4100 x (2^31 - 1) MiB, told in full.
    {"LargestDevicesBeyondAnyCount",
     Slots({{0x5C, 0x7FFF, kDdr5, 4800, 4800, 0x7FFFFFFF, 0, 0, ""}}, 4100),
     "4100 x DDR5-4800, 8598323196 GiB", std::vector<std::string>(4100, "")},
};

void PrintTo(const SmbiosCase& c, std::ostream* os) { *os << c.name; }

class Smbios : public ::testing::TestWithParam<SmbiosCase> {};

TEST_P(Smbios, EverySlotAndItsSummary) {
  const SmbiosCase& c = GetParam();
  const std::vector<MemoryDevice> devices = MemoryDevicesFromSmbios(c.table);
  std::vector<std::string> locators;
  for (const MemoryDevice& d : devices) locators.push_back(d.locator);
  EXPECT_EQ(locators, c.locators);
  EXPECT_EQ(DescribeMemoryDevices(devices), c.described);
}

INSTANTIATE_TEST_SUITE_P(Tables, Smbios, ::testing::ValuesIn(kSmbiosCases),
                         [](const ::testing::TestParamInfo<SmbiosCase>& info) {
                           return std::string(info.param.name);
                         });

// Linux's copy of the table under sysfs: read where readable, and said to be
// unread where it is not (then the JSON holds null, not an empty list).
TEST(Smbios, ReadFromSysfsWhereReadable) {
  char root_template[] = "/tmp/memscale-smbios-XXXXXX";
  const std::string root = mkdtemp(root_template);
  Machine unread;
  ReadSysfs(root, &unread);
  EXPECT_FALSE(unread.memory_devices_read);
  std::filesystem::create_directories(root + "/firmware/dmi/tables");
  std::ofstream(root + "/firmware/dmi/tables/DMI", std::ios::binary)
      << Slots({{0x28, 16384, kDdr4, 3200, 3200, 0, 0, 0, "A1"}}, 2);
  Machine read;
  ReadSysfs(root, &read);
  std::filesystem::remove_all(root);
  EXPECT_TRUE(read.memory_devices_read);
  EXPECT_EQ(DescribeMemoryDevices(read.memory_devices), "2 x DDR4-3200, 32 GiB");
}

}  // namespace
