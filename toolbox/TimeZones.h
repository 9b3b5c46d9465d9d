// Time-zone offsets from the system's time-zone database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace toolbox {

// Seconds east of UTC of the IANA zone (e.g. "America/New_York") at the
// given Unix time; nullopt when the zone is unknown.
std::optional<int32_t> ZoneOffsetFromUtc(const std::string& ianaZone, int64_t unixSeconds);
// The same for the machine's own zone.
int32_t LocalOffsetFromUtc(int64_t unixSeconds);
// Seconds since 1970 now.
int64_t CurrentUnixTime();

}  // namespace toolbox
