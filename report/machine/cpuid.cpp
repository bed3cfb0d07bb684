// The caches and the name an x86 processor tells of itself through CPUID,
// decoded from register values alone so that tests can feed it any part.
#include <cstring>

#include "machine/machine.h"
#include "machine/read.h"

namespace {

// Leaves: the highest basic and extended ones, and those that describe caches.
constexpr uint32_t kBasicMax = 0;
constexpr uint32_t kIntelCaches = 4;
constexpr uint32_t kExtendedMax = 0x80000000;
constexpr uint32_t kExtendedFeatures = 0x80000001;
constexpr uint32_t kBrandFirst = 0x80000002;
constexpr uint32_t kBrandLast = 0x80000004;
constexpr uint32_t kAmdL1 = 0x80000005;
constexpr uint32_t kAmdL2L3 = 0x80000006;
constexpr uint32_t kAmdCaches = 0x8000001D;
// Leaf 1 ECX bit 31: a hypervisor runs this processor, and leaf 0x40000000
// names it.
constexpr uint32_t kFeatures = 1;
constexpr uint32_t kHypervisorPresent = 1u << 31;
constexpr uint32_t kHypervisorLeaf = 0x40000000;
// Leaf 0x80000001 ECX bit 22: the processor has leaf 0x8000001D.
constexpr uint32_t kTopologyExtensions = 1u << 22;
// More cache descriptions than any processor has: a guard against a
// hypervisor that never reports the end of the list.
constexpr uint32_t kMaxSubleaves = 16;
// Units of the AMD size fields.
constexpr long long kL3Unit = 512 * kKiB;

enum { EAX, EBX, ECX, EDX };

// count bits of value from bit low up (count below 32).
uint32_t Bits(uint32_t value, int low, int count) { return (value >> low) & ((1u << count) - 1u); }

// The text of three registers, four characters each, in the order given,
// up to the first NUL.
std::string Twelve(uint32_t first, uint32_t second, uint32_t third) {
  char text[12];
  memcpy(text, &first, 4);
  memcpy(text + 4, &second, 4);
  memcpy(text + 8, &third, 4);
  return std::string(text, strnlen(text, sizeof text));
}

std::string Vendor(const CpuidQuery& cpuid) {
  uint32_t r[4];
  cpuid(kBasicMax, 0, r);
  return Twelve(r[EBX], r[EDX], r[ECX]);
}

// Leaf 4 and leaf 0x8000001D share one layout: one subleaf per cache until
// a subleaf of type 0.
std::vector<Cache> DeterministicCaches(const CpuidQuery& cpuid, uint32_t leaf) {
  static const char* const kTypes[] = {nullptr, "Data", "Instruction", "Unified"};
  std::vector<Cache> caches;
  for (uint32_t sub = 0; sub < kMaxSubleaves; ++sub) {
    uint32_t r[4];
    cpuid(leaf, sub, r);
    const uint32_t type = Bits(r[EAX], 0, 5);
    if (type == 0) break;
    if (type > 3) continue;
    const long long ways = Bits(r[EBX], 22, 10) + 1;
    const long long partitions = Bits(r[EBX], 12, 10) + 1;
    const long long line = Bits(r[EBX], 0, 12) + 1;
    const long long sets = static_cast<long long>(r[ECX]) + 1;
    caches.push_back(Cache{static_cast<int>(Bits(r[EAX], 5, 3)), kTypes[type],
                           ways * partitions * line * sets,
                           static_cast<int>(Bits(r[EAX], 14, 12) + 1)});
  }
  return caches;
}

// Leaves 0x80000005 and 0x80000006: sizes only, no sharing.
std::vector<Cache> LegacyAmdCaches(const CpuidQuery& cpuid, uint32_t extended_max) {
  std::vector<Cache> caches;
  uint32_t r[4];
  if (extended_max >= kAmdL1) {
    cpuid(kAmdL1, 0, r);
    if (const uint32_t kib = Bits(r[ECX], 24, 8)) caches.push_back({1, "Data", kib * kKiB, 0});
  }
  cpuid(kAmdL2L3, 0, r);
  if (const uint32_t kib = Bits(r[ECX], 16, 16)) caches.push_back({2, "Unified", kib * kKiB, 0});
  if (const uint32_t units = Bits(r[EDX], 18, 14)) {
    caches.push_back({3, "Unified", units * kL3Unit, 0});
  }
  return caches;
}

}  // namespace

std::vector<Cache> DecodeCpuidCaches(const CpuidQuery& cpuid, std::string* source) {
  source->clear();
  uint32_t r[4];
  cpuid(kBasicMax, 0, r);
  const uint32_t basic_max = r[EAX];
  cpuid(kExtendedMax, 0, r);
  const uint32_t extended_max = r[EAX] >= kExtendedMax ? r[EAX] : 0;
  const std::string vendor = Vendor(cpuid);

  if (vendor == "GenuineIntel" && basic_max >= kIntelCaches) {
    std::vector<Cache> caches = DeterministicCaches(cpuid, kIntelCaches);
    if (!caches.empty()) {
      *source = "CPUID leaf 4";
      return caches;
    }
  }
  if (extended_max >= kAmdCaches) {
    cpuid(kExtendedFeatures, 0, r);
    if (r[ECX] & kTopologyExtensions) {
      std::vector<Cache> caches = DeterministicCaches(cpuid, kAmdCaches);
      if (!caches.empty()) {
        *source = "CPUID leaf 0x8000001D";
        return caches;
      }
    }
  }
  if (extended_max >= kAmdL2L3) {
    std::vector<Cache> caches = LegacyAmdCaches(cpuid, extended_max);
    if (!caches.empty()) {
      *source = "CPUID leaf 0x80000006";
      return caches;
    }
  }
  return {};
}

std::string DecodeCpuidBrand(const CpuidQuery& cpuid) {
  uint32_t r[4];
  cpuid(kExtendedMax, 0, r);
  if (r[EAX] < kBrandLast) return "";
  std::string brand;
  for (uint32_t leaf = kBrandFirst; leaf <= kBrandLast; ++leaf) {
    cpuid(leaf, 0, r);
    brand.append(reinterpret_cast<const char*>(r), sizeof r);
  }
  brand.resize(strnlen(brand.c_str(), brand.size()));
  const size_t first = brand.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return brand.substr(first, brand.find_last_not_of(' ') - first + 1);
}

Hypervisor DecodeCpuidHypervisor(const CpuidQuery& cpuid) {
  // The signatures hypervisors put in leaf 0x40000000, and their names.
  static const char* const kNames[][2] = {
      {"KVMKVMKVM", "KVM"},          {"Microsoft Hv", "Hyper-V"},
      {"VMwareVMware", "VMware"},    {"XenVMMXenVMM", "Xen"},
      {"TCGTCGTCGTCG", "QEMU (TCG)"}, {"VBoxVBoxVBox", "VirtualBox"},
      {" lrpepyh  vr", "Parallels"}, {"bhyve bhyve ", "bhyve"},
      {"ACRNACRNACRN", "ACRN"},      {"QNXQVMBSQG", "QNX"},
      {"Linux KVM Hv", "KVM (Hyper-V interface)"}};
  Hypervisor h;
  uint32_t r[4];
  cpuid(kBasicMax, 0, r);
  if (r[EAX] < kFeatures) return h;
  cpuid(kFeatures, 0, r);
  h.present = (r[ECX] & kHypervisorPresent) ? 1 : 0;
  if (h.present != 1) return h;
  cpuid(kHypervisorLeaf, 0, r);
  const std::string told = Twelve(r[EBX], r[ECX], r[EDX]);
  if (told.empty()) return h;
  h.vendor = told;
  for (const auto& name : kNames) {
    if (told == name[0]) h.vendor = name[1];
  }
  return h;
}

void DecodeCpuidSignature(const CpuidQuery& cpuid, Machine* machine) {
  uint32_t r[4];
  cpuid(kBasicMax, 0, r);
  if (r[EAX] == 0 && r[EBX] == 0) return;  // no CPUID to speak of
  machine->cpu_vendor = Vendor(cpuid);
  if (r[EAX] < kFeatures) return;
  cpuid(kFeatures, 0, r);
  // Family 15 adds the extended family; families 6 and 15 put the extended
  // model above the model's four bits.
  const int family = static_cast<int>(Bits(r[EAX], 8, 4));
  const int model = static_cast<int>(Bits(r[EAX], 4, 4));
  machine->cpu_family = family == 0xF ? family + static_cast<int>(Bits(r[EAX], 20, 8)) : family;
  machine->cpu_model_number =
      family == 0x6 || family == 0xF ? (static_cast<int>(Bits(r[EAX], 16, 4)) << 4) + model : model;
  machine->cpu_stepping = static_cast<int>(Bits(r[EAX], 0, 4));
}
