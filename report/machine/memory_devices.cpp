// The memory slots of the firmware's SMBIOS structure table (type 17,
// "Memory Device"), and the short text that names them. Every offset and
// code below is as the DMTF's SMBIOS reference, DSP0134, lays it out.
#include <cstdio>
#include <map>
#include <tuple>

#include "machine/machine.h"
#include "machine/read.h"

namespace {

// A structure's header: type, length of its formatted part, handle.
constexpr size_t kHeaderBytes = 4;
constexpr int kMemoryDeviceType = 17;
constexpr int kEndOfTableType = 127;
// Offsets within a memory device's formatted part; a field lies past the
// length of structures from versions before it.
constexpr size_t kSizeAt = 0x0C;             // WORD (2.1)
constexpr size_t kLocatorAt = 0x10;          // string number (2.1)
constexpr size_t kTypeAt = 0x12;             // BYTE (2.1)
constexpr size_t kSpeedAt = 0x15;            // WORD, MT/s (2.3)
constexpr size_t kExtendedSizeAt = 0x1C;     // DWORD, MiB (2.7)
constexpr size_t kConfiguredSpeedAt = 0x20;  // WORD, MT/s (2.7)
constexpr size_t kExtendedSpeedAt = 0x54;    // DWORD, MT/s (3.3)
constexpr size_t kExtendedConfiguredAt = 0x58;
// Size: 0 no device, 0xFFFF unknown, 0x7FFF see the extended size; bit 15
// set counts KiB, clear counts MiB.
constexpr unsigned kSizeUnknown = 0xFFFF;
constexpr unsigned kSizeExtended = 0x7FFF;
constexpr unsigned kSizeInKiB = 0x8000;
// Speed: 0 unknown, 0xFFFF see the extended speed.
constexpr unsigned kSpeedExtended = 0xFFFF;
// The extended size and speeds use bits 30:0 and 30:0.
constexpr unsigned long kExtendedMask = 0x7FFFFFFF;
constexpr long long kMiB = 1024 * kKiB;
constexpr double kGiB = 1024.0 * kMiB;

// The memory type byte's names (2.1 onward); others are not named.
const std::map<int, const char*> kTypes = {
    {0x03, "DRAM"},  {0x07, "RAM"},     {0x0F, "SDRAM"},  {0x12, "DDR"},
    {0x13, "DDR2"},  {0x14, "DDR2 FB-DIMM"}, {0x18, "DDR3"}, {0x19, "FBD2"},
    {0x1A, "DDR4"},  {0x1B, "LPDDR"},   {0x1C, "LPDDR2"}, {0x1D, "LPDDR3"},
    {0x1E, "LPDDR4"}, {0x20, "HBM"},    {0x21, "HBM2"},   {0x22, "DDR5"},
    {0x23, "LPDDR5"}, {0x24, "HBM3"},
};

unsigned Byte(const std::string& t, size_t at) { return static_cast<unsigned char>(t[at]); }
unsigned Word(const std::string& t, size_t at) { return Byte(t, at) | Byte(t, at + 1) << 8; }
unsigned long Dword(const std::string& t, size_t at) {
  return Word(t, at) | static_cast<unsigned long>(Word(t, at + 2)) << 16;
}

// A speed field and its extended form; 0 where not told.
int Speed(const std::string& t, size_t start, size_t length, size_t word_at, size_t dword_at) {
  if (length < word_at + 2) return 0;
  const unsigned word = Word(t, start + word_at);
  if (word != kSpeedExtended) return static_cast<int>(word);
  if (length < dword_at + 4) return 0;
  return static_cast<int>(Dword(t, start + dword_at) & kExtendedMask);
}

}  // namespace

std::vector<MemoryDevice> MemoryDevicesFromSmbios(const std::string& t) {
  std::vector<MemoryDevice> devices;
  size_t at = 0;
  while (at + kHeaderBytes <= t.size()) {
    const unsigned type = Byte(t, at);
    const size_t length = Byte(t, at + 1);
    if (length < kHeaderBytes || at + length > t.size()) break;
    // The strings follow the formatted part, each ended by a NUL, the set
    // by a second NUL (two NULs where there is none).
    std::vector<std::string> strings;
    size_t end = at + length;
    bool whole = false;
    while (end < t.size()) {
      const size_t nul = t.find('\0', end);
      if (nul == std::string::npos) break;
      if (nul == end) {
        // An empty string ends the set; a set of none is two NULs.
        end = nul + (strings.empty() && nul + 1 < t.size() && t[nul + 1] == '\0' ? 2 : 1);
        whole = true;
        break;
      }
      strings.push_back(t.substr(end, nul - end));
      end = nul + 1;
    }
    if (!whole) break;
    if (type == kMemoryDeviceType && length > kTypeAt) {
      MemoryDevice d;
      const unsigned number = Byte(t, at + kLocatorAt);
      if (number > 0 && number <= strings.size()) {
        d.locator = strings[number - 1].substr(0, kMaxLocatorBytes);
      }
      const auto name = kTypes.find(static_cast<int>(Byte(t, at + kTypeAt)));
      if (name != kTypes.end()) d.type = name->second;
      const unsigned size = Word(t, at + kSizeAt);
      if (size == kSizeUnknown) {
        d.bytes = -1;
      } else if (size == kSizeExtended) {
        d.bytes = length >= kExtendedSizeAt + 4
                      ? static_cast<long long>(Dword(t, at + kExtendedSizeAt) & kExtendedMask) *
                            kMiB
                      : -1;
      } else if (size & kSizeInKiB) {
        d.bytes = (size & ~kSizeInKiB) * kKiB;
      } else {
        d.bytes = size * kMiB;
      }
      d.rated_mts = Speed(t, at, length, kSpeedAt, kExtendedSpeedAt);
      d.speed_mts = Speed(t, at, length, kConfiguredSpeedAt, kExtendedConfiguredAt);
      devices.push_back(d);
    }
    if (type == kEndOfTableType) break;
    at = end;
  }
  return devices;
}

std::string DescribeMemoryDevices(const std::vector<MemoryDevice>& devices) {
  // Installed devices counted by type and speeds, in the order first seen.
  std::vector<std::tuple<std::string, int, int>> kinds;
  std::map<std::tuple<std::string, int, int>, int> count;
  // Summed as a double: thousands of devices of the largest size SMBIOS
  // states exceed any 64-bit count of bytes, and the text shows no more
  // than a double's precision.
  double total = 0;
  int empty = 0, size_unknown = 0;
  for (const MemoryDevice& d : devices) {
    if (d.bytes == 0) {
      ++empty;
      continue;
    }
    if (d.bytes < 0) ++size_unknown;
    else total += static_cast<double>(d.bytes);
    const auto kind = std::make_tuple(d.type, d.speed_mts, d.rated_mts);
    if (count[kind]++ == 0) kinds.push_back(kind);
  }
  std::string text;
  for (const auto& kind : kinds) {
    const std::string& type = std::get<0>(kind);
    const int speed = std::get<1>(kind), rated = std::get<2>(kind);
    text += (text.empty() ? "" : ", ") + std::to_string(count[kind]) + " x " +
            (type.empty() ? "memory of unknown type" : type);
    if (speed > 0) {
      // "DDR4-3200", as memory is sold; a speed alone where the type is not told.
      text += (type.empty() ? " at " : "-") + std::to_string(speed) + (type.empty() ? " MT/s" : "");
      if (rated > speed) text += " (rated " + std::to_string(rated) + ")";
    } else if (rated > 0) {
      text += " (rated " + std::to_string(rated) + ", running speed not told)";
    } else {
      text += " (speed not told)";
    }
  }
  if (!kinds.empty()) {
    char size[48];
    if (total >= kGiB) {
      snprintf(size, sizeof size, "%.0f GiB", total / kGiB);
    } else {
      snprintf(size, sizeof size, "%.0f MiB", total / kMiB);
    }
    if (total > 0) text += std::string(", ") + size;
    if (size_unknown > 0) {
      text += " (" + std::to_string(size_unknown) +
              (size_unknown == 1 ? " device of unknown size)" : " devices of unknown size)");
    }
  }
  if (empty > 0) {
    text += (text.empty() ? "" : ", ") + std::to_string(empty) +
            (empty == 1 ? " slot empty" : " slots empty");
  }
  return text;
}
