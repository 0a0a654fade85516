// How much memory a run may use: ITEMSORT_MEMORY, or what the process may really use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace itemsort {

/// No budget is smaller: a lower one is raised to this.
constexpr std::uint64_t kMemoryFloor = std::uint64_t{16} << 20;

/// The bytes that ITEMSORT_MEMORY=`text` asks for: decimal digits with an
/// optional suffix b (bytes), K, M, G, T (powers of 1024, lower case too) or
/// % (of `physical` bytes); no suffix means K. Nothing for anything else ("",
/// "1.5G", "-1", "12Q", a value beyond 64 bits).
std::optional<std::uint64_t> ParseMemorySize(std::string_view text,
                                             std::uint64_t physical) noexcept;

/// The machine's physical memory in bytes.
std::uint64_t PhysicalMemory() noexcept;

/// The most memory the process may use: the lowest of the available physical
/// memory, the limits of its memory cgroups (v2 memory.max, v1
/// memory.limit_in_bytes, up to the root) and RLIMIT_DATA, and RLIMIT_AS less
/// the stacks and allocator arenas of `threads` threads.
std::uint64_t UsableMemory(unsigned threads) noexcept;

/// The budget when none is asked for: UsableMemory less a margin for the
/// code, the threads and the allocator's slack, at least kMemoryFloor.
std::uint64_t DefaultMemoryBudget(unsigned threads) noexcept;

}  // namespace itemsort
