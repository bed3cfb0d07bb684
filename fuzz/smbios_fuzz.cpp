// Fuzzes the reader of the firmware's SMBIOS table with any bytes, then the
// text that names the memory devices it finds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "machine/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<MemoryDevice> devices =
      MemoryDevicesFromSmbios(std::string(reinterpret_cast<const char*>(data), size));
  DescribeMemoryDevices(devices);
  return 0;
}
