// The memory's peak: one the user stated, or what the devices the firmware
// lists give; and what was measured as a share of it.
#include <algorithm>
#include <cctype>
#include <map>

#include "judge/judge.h"

namespace {

// Bytes a channel moves per transfer: 64 bits.
constexpr double kChannelBytes = 8;
// MT/s x bytes per transfer in GB/s.
constexpr double kMegaPerGiga = 1000;

// The digits at text[at], or "" where none.
std::string DigitsAt(const std::string& text, size_t at) {
  // at may equal text.size(), which gives ""; beyond it substr would throw. ChannelOf passes a
  // position just after a matched word, so it stays within the text.
  size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(at, end - at);
}

// Whether word stands at text[at] as a word's beginning.
bool WordAt(const std::string& text, size_t at, const std::string& word) {
  // Only the left side is checked, so "CHANNELB" and "CPU1" match with their suffix attached,
  // while the P inside "CPU1" is refused because a letter precedes it.
  if (text.compare(at, word.size(), word) != 0) return false;
  return at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
}

}  // namespace

// Builds the key that groups devices by channel. "P0_DIMM_A1" and "P0_DIMM_A2" both give "0/A";
// "DIMM C0" names no socket and gives "/C". Without a channel the result is "", even if a socket
// was found.
std::string ChannelOf(const std::string& locator) {
  std::string text;
  for (char c : locator) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The socket: "P0", "CPU1", "PROC 2", "SOCKET 0", "NODE1".
  std::string socket;
  for (size_t at = 0; at < text.size() && socket.empty(); ++at) {
    for (const char* word : {"SOCKET", "PROC", "CPU", "NODE", "P"}) {
      const std::string w = word;
      if (!WordAt(text, at, w)) continue;
      size_t after = at + w.size();
      while (after < text.size() && (text[after] == ' ' || text[after] == '_')) ++after;
      socket = DigitsAt(text, after);
      // A socket word without digits after it does not end the search; later words and positions
      // are still tried.
      if (!socket.empty()) break;
    }
  }
  // The channel: "CHANNEL A", "CHANNELB", "CHANNEL-1", or the letter of
  // "DIMM_A1", "DIMMB2", "DIMM C0".
  std::string channel;
  for (size_t at = 0; at < text.size() && channel.empty(); ++at) {
    if (WordAt(text, at, "CHANNEL")) {
      size_t after = at + 7;
      while (after < text.size() && (text[after] == ' ' || text[after] == '_' || text[after] == '-')) ++after;
      size_t end = after;
      while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
      channel = text.substr(after, end - after);
    } else if (text.compare(at, 4, "DIMM") == 0) {
      size_t after = at + 4;
      while (after < text.size() && (text[after] == ' ' || text[after] == '_' || text[after] == '-')) ++after;
      // Both a letter and a digit are required: "DIMM 0" numbers a module without telling its
      // channel, so it yields none.
      if (after + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[after])) &&
          std::isdigit(static_cast<unsigned char>(text[after + 1]))) {
        channel = text.substr(after, 1);
      }
    }
  }
  if (channel.empty()) return "";
  return socket + "/" + channel;
}

// Sums one speed per channel, not per device, since devices on one channel share its transfers.
// The sum is given only if each device counted has a channel and a speed; otherwise gbps is not
// computed, as a partial sum would understate the peak.
DevicesPeak PeakOfDevices(const Machine& machine) {
  DevicesPeak peak;
  peak.read = machine.memory_devices_read;
  if (!peak.read) return peak;
  std::map<std::string, std::pair<int, int>> channels;  // devices, slowest MT/s
  bool named = true;
  for (const MemoryDevice& d : machine.memory_devices) {
    if (d.bytes == 0) continue;
    ++peak.devices;
    if (d.speed_mts > 0 && d.rated_mts > d.speed_mts) ++peak.below_rated;
    const std::string channel = ChannelOf(d.locator);
    if (channel.empty() || d.speed_mts <= 0) {
      // The loop goes on after this, so devices and below_rated still cover the whole list.
      named = false;
      continue;
    }
    auto& c = channels[channel];
    ++c.first;
    // Zero means no speed yet, which is unambiguous because speeds of zero or less were passed
    // over above. The slowest device sets its channel's speed.
    c.second = c.second == 0 ? d.speed_mts : std::min(c.second, d.speed_mts);
  }
  // With no devices counted, named is still true, hence the second condition.
  peak.channels_named = named && peak.devices > 0;
  peak.channels = static_cast<int>(channels.size());
  int fewest = 0, most = 0;
  for (const auto& c : channels) {
    fewest = fewest == 0 ? c.second.first : std::min(fewest, c.second.first);
    most = std::max(most, c.second.first);
    peak.speed_mts = peak.speed_mts == 0 ? c.second.second : std::min(peak.speed_mts, c.second.second);
  }
  // Two devices on one channel and one on another are uneven; a single channel cannot be.
  peak.uneven = fewest != most;
  if (peak.channels_named) {
    // A channel at 4800 MT/s adds 4800 * 8 / 1000 = 38.4 GB/s, however many devices it holds.
    for (const auto& c : channels) peak.gbps += c.second.second * kChannelBytes / kMegaPerGiga;
  }
  return peak;
}

PeakCheck CheckPeak(double stated, const DevicesPeak& devices,
                    const std::vector<Saturation>& saturations, const std::vector<Row>& rows) {
  PeakCheck check;
  check.devices = devices;
  // A stated peak wins over the devices' sum, which stays available in check.devices.
  if (stated > 0) {
    check.from = PeakFrom::kStated;
    check.peak_gbps = stated;
  } else if (devices.gbps > 0) {
    check.from = PeakFrom::kDevices;
    check.peak_gbps = devices.gbps;
  }
  for (const Saturation& s : saturations) {
    PeakShare share;
    share.of = s.outcome == SaturationOutcome::kReached      ? PeakOf::kPlateau
               : s.outcome == SaturationOutcome::kNotReached ? PeakOf::kStillRising
                                                             : PeakOf::kHighest;
    share.placement = s.placement;
    share.gbps = s.gbps;
    check.shares.push_back(share);
  }
  const Row* highest = nullptr;
  for (const Row& r : rows) {
    // The strict comparison keeps the first of equal rows.
    if (r.best_resolved && (highest == nullptr || r.gbps_best > highest->gbps_best)) highest = &r;
  }
  if (highest != nullptr) {
    PeakShare share;
    share.of = PeakOf::kTrial;
    share.n = highest->n;
    share.gbps = highest->gbps_best;
    check.shares.push_back(share);
  }
  // Without a peak the shares go back with their bandwidths only. Past this point peak_gbps is
  // above zero, so the division holds: 240 of 300 GB/s gives 0.8.
  if (check.from == PeakFrom::kNone) return check;
  for (PeakShare& share : check.shares) {
    share.share = share.gbps / check.peak_gbps;
    check.above = check.above || share.gbps > check.peak_gbps;
  }
  return check;
}
