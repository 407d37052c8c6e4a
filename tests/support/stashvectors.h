#pragma once

// Stash files built for the tests: pages of the remaster's shared stash around given records.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "model/fileservice.h"
#include "support/treevectors.h"

namespace satchelry::test {

inline Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A page of the remaster's shared stash of 99 holding `records`, `count` of them not in
// sockets, with `gold`.
inline Bytes SharedPage(const std::vector<Bytes>& records, std::uint16_t count,
                        std::uint32_t gold = 0) {
  Bytes page = Hex("55 aa 55 aa 01 00 00 00 63 00 00 00");
  page.resize(64, 0);
  for (int i = 0; i < 4; ++i) page[12 + i] = static_cast<std::uint8_t>(gold >> (8 * i));
  page.insert(page.end(), {'J', 'M', static_cast<std::uint8_t>(count), 0});
  for (const Bytes& r : records) page.insert(page.end(), r.begin(), r.end());
  const std::size_t length = page.size();
  page[16] = static_cast<std::uint8_t>(length);
  page[17] = static_cast<std::uint8_t>(length >> 8);
  return page;
}

}  // namespace satchelry::test
