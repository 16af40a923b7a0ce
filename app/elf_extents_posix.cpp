// SPDX-License-Identifier: MIT
#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <vector>

#include "app/elf_extents.h"

namespace app {

namespace {

// The program's own class: the only one the loader maps.
constexpr bool k64 = sizeof(void*) == 8;
using Ehdr = std::conditional_t<k64, Elf64_Ehdr, Elf32_Ehdr>;
using Phdr = std::conditional_t<k64, Elf64_Phdr, Elf32_Phdr>;
using Shdr = std::conditional_t<k64, Elf64_Shdr, Elf32_Shdr>;
constexpr unsigned char kClass = k64 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// The end of `count` things of `each` bytes from `offset`, with no
// wrap-around (a sum past 2^64 is past any file).
std::uint64_t endOf(std::uint64_t offset, std::uint64_t count, std::uint64_t each) {
  const std::uint64_t length = count * each;  // at most 65535 * 65535
  return offset > UINT64_MAX - length ? UINT64_MAX : offset + length;
}

// The entries of a table of `count` at `offset`, `each` bytes apart, of
// which the first sizeof(Entry) bytes are read; the table lies within
// the file (checked before).
template <typename Entry>
bool readTable(const FileReader& read, std::uint64_t offset, std::uint64_t count,
               std::uint64_t each, std::vector<Entry>& entries) {
  entries.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!read(offset + i * each, &entries[i], sizeof(Entry))) return false;
  }
  return true;
}

}  // namespace

std::uint64_t elfSizeWanted(std::uint64_t size, const FileReader& read) {
  Ehdr header{};
  if (size < sizeof header || !read(0, &header, sizeof header)) return 0;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kClass ||
      header.e_ident[EI_DATA] != kData) {
    return 0;
  }
  std::uint64_t wanted = 0;
  const auto want = [&](std::uint64_t end) { wanted = std::max(wanted, end); };

  // The segments, which the loader maps (and every other one it reads).
  if (header.e_phnum > 0 && header.e_phentsize >= sizeof(Phdr)) {
    const std::uint64_t tableEnd = endOf(header.e_phoff, header.e_phnum, header.e_phentsize);
    want(tableEnd);
    std::vector<Phdr> segments;
    if (tableEnd <= size &&
        readTable(read, header.e_phoff, header.e_phnum, header.e_phentsize, segments)) {
      for (const Phdr& p : segments) {
        if (p.p_filesz > 0) want(endOf(p.p_offset, 1, p.p_filesz));
      }
    }
  }
  // The sections, whose table comes last in the files a linker writes: a
  // cut anywhere, even in what is not loaded, shows there.
  if (header.e_shoff != 0 && header.e_shentsize >= sizeof(Shdr)) {
    // With 0 sections named, the first entry holds their number (more
    // than 65279 of them, which no module has): only that one is looked
    // at then.
    const std::uint64_t named = std::max<std::uint64_t>(header.e_shnum, 1);
    const std::uint64_t tableEnd = endOf(header.e_shoff, named, header.e_shentsize);
    want(tableEnd);
    std::vector<Shdr> sections;
    if (tableEnd <= size && readTable(read, header.e_shoff, named, header.e_shentsize, sections)) {
      for (const Shdr& s : sections) {
        if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL && s.sh_size > 0)
          want(endOf(s.sh_offset, 1, s.sh_size));
      }
    }
  }
  return wanted > size ? wanted : 0;
}

}  // namespace app
