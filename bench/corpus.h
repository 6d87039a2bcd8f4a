// Material for the method benchmarks, gathered at run time from this
// machine's files, in sorted path order, up to the size asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// The plain-text files under /usr/share/common-licenses and /usr/share/doc
// (below them, compressed files left out).
std::vector<std::uint8_t> gather_text(std::size_t size);

// The ELF files in /usr/bin itself.
std::vector<std::uint8_t> gather_elf(std::size_t size);

}  // namespace bench
