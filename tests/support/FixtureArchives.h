// Fixture archives: tar archives written entry by entry (hostile ones
// too: "..", absolute names, links, devices, lying sizes) and gzip with
// stored blocks, which any gunzip reads.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct TarEntry {
    std::string name;
    std::string body;
    char type = '0';            // '0' file, '2' symlink, '3' character device, '5' folder
    std::string link;
    unsigned long long claimedSize = ~0ull;  // a size field other than the body's when set
};

TarEntry Entry(std::string name, std::string body, char type = '0', std::string link = {},
               unsigned long long claimedSize = ~0ull);
std::string Tar(const std::vector<TarEntry>& entries);
std::string Gzip(const std::string& data);

}  // namespace testsupport
