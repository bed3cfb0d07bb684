// The memory's peak by the devices the firmware lists: the channel each
// locator names, each channel's slowest configured speed x 8 bytes; and a
// stated peak before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "judge/judge.h"

namespace {

struct LocatorCase {
  const char* locator;
  const char* channel;  // "" where none is named
};

// As boards name their slots: AMD's reference boards, Intel's, Supermicro's,
// HPE's and Dell's (which number slots per socket, naming no channel).
const LocatorCase kLocators[] = {
    {"P0 CHANNEL A", "0/A"},
    {"P1 CHANNEL L", "1/L"},
    {"CPU1_DIMM_B2", "1/B"},
    {"CPU0_DIMM_A1", "0/A"},
    {"P1-DIMMA1", "1/A"},
    {"DIMM_C0", "/C"},
    {"ChannelB-DIMM1", "/B"},
    {"NODE 0 CHANNEL 1 DIMM 0", "0/1"},
    {"PROC 1 DIMM 1", ""},
    {"A1", ""},
    {"DIMM 0", ""},
    {"", ""},
    // Outside text: a name is read, never run or shown unescaped.
    {"\x1b[31mDIMM_A1; rm -rf /", "/A"},
};

TEST(Peak, TheChannelALocatorNames) {
  for (const LocatorCase& c : kLocators) EXPECT_EQ(ChannelOf(c.locator), c.channel) << c.locator;
}

MemoryDevice Device(const char* locator, int mts, int rated = 0, long long bytes = 32LL << 30) {
  return {locator, "DDR5", mts, rated == 0 ? mts : rated, bytes};
}

struct DevicesCase {
  const char* name;
  bool read;
  std::vector<MemoryDevice> devices;
  bool named;
  int channels;
  double gbps;
  bool uneven;
  int below_rated;
};

const DevicesCase kDevices[] = {
    // Two sockets of two channels: 4 x 4800 MT/s x 8 B.
    {"TwoSocketsTwoChannels", true,
     {Device("P0 CHANNEL A", 4800), Device("P0 CHANNEL B", 4800), Device("P1 CHANNEL A", 4800),
      Device("P1 CHANNEL B", 4800)},
     true, 4, 153.6, false, 0},
    // An empty slot takes no part; a second device on a channel adds no
    // bandwidth, and makes the channels uneven.
    {"TwoPerChannelOnOne", true,
     {Device("DIMM_A1", 3200), Device("DIMM_A2", 3200), Device("DIMM_B1", 3200),
      Device("DIMM_C1", 3200, 3200, 0)},
     true, 2, 51.2, true, 0},
    // A device configured below its rating: the channel runs at its speed.
    {"BelowItsRating", true, {Device("DIMM_A1", 4400, 4800), Device("DIMM_B1", 4800)}, true, 2,
     73.6, false, 1},
    // Locators that name no channel: no peak.
    {"SlotsNumberedPerSocket", true, {Device("A1", 3200), Device("A2", 3200)}, false, 0, 0, false,
     0},
    // One device named, one not: no peak rather than half of one.
    {"SomeNamed", true, {Device("DIMM_A1", 3200), Device("A2", 3200)}, false, 1, 0, false, 0},
    {"NotRead", false, {}, false, 0, 0, false, 0},
};

TEST(Peak, OfTheDevicesTheFirmwareLists) {
  for (const DevicesCase& c : kDevices) {
    Machine m;
    m.memory_devices_read = c.read;
    m.memory_devices = c.devices;
    const DevicesPeak p = PeakOfDevices(m);
    EXPECT_EQ(p.read, c.read) << c.name;
    EXPECT_EQ(p.channels_named, c.named) << c.name;
    EXPECT_EQ(p.channels, c.channels) << c.name;
    EXPECT_NEAR(p.gbps, c.gbps, 1e-9) << c.name;
    EXPECT_EQ(p.uneven, c.uneven) << c.name;
    EXPECT_EQ(p.below_rated, c.below_rated) << c.name;
  }
}

// A stated peak comes before the devices'; the plateau is a share of the
// one used; measured above it, it is not the limit.
TEST(Peak, AStatedPeakComesFirst) {
  DevicesPeak devices;
  devices.gbps = 200;
  Saturation s;
  s.placement = "spread";
  s.gbps = 150;
  const PeakCheck by_devices = CheckPeak(0, devices, {s}, {});
  EXPECT_EQ(by_devices.from, PeakFrom::kDevices);
  ASSERT_EQ(by_devices.shares.size(), 1u);
  EXPECT_DOUBLE_EQ(by_devices.shares[0].share, 0.75);
  EXPECT_FALSE(by_devices.above);
  const PeakCheck stated = CheckPeak(100, devices, {s}, {});
  EXPECT_EQ(stated.from, PeakFrom::kStated);
  EXPECT_TRUE(stated.above);
  const PeakCheck none = CheckPeak(0, DevicesPeak(), {s}, {});
  EXPECT_EQ(none.from, PeakFrom::kNone);
  EXPECT_DOUBLE_EQ(none.peak_gbps, 0);
}

}  // namespace
