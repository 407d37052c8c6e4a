#pragma once

// Item record trees of real saves in the forms of each encoding they convert into (the item
// files' format, section 6), as hex text, and the bytes of such text.

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/record.h"

namespace satchelry::test {

inline Bytes Hex(const std::string& text) {
  std::istringstream in(text);
  Bytes out;
  std::string pair;
  while (in >> pair) out.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
  return out;
}

// One item of a real save in the forms of each encoding the format gives for it.
struct Vector {
  std::string name;
  std::map<std::uint32_t, std::string> forms;
};

inline const std::string kChainMail96 =
    "4a 4d 10 08 80 01 02 64 06 30 86 e6 06 a2 e7 48 be 20 cd 51 05 d7 30 9b 5e 96 03 58 e1 9f 9f "
    "40 a8 92 02 4a 46 40 01 a0 f5 1f "
    "4a 4d 10 00 a0 00 02 18 00 30 b7 a6 07 02 "
    "4a 4d 10 00 a0 00 65 18 02 30 b7 a6 07 02";
inline const std::string kChainMailChildren97 =
    " 10 00 a0 00 34 00 80 a4 8d 00 10 00 a0 00 35 04 80 a4 8d 00";

inline const std::vector<Vector>& TreeVectors() {
  static const std::vector<Vector> vectors = {
      // An Um rune in the stash, a simple record.
      {"rune",
       {{96, "4a 4d 10 00 a0 00 64 00 00 2a 27 23 03 02"},
        {97, "10 00 a0 00 03 00 f4 30 4c 00"},
        {98, "10 00 a0 00 03 00 f4 30 4c 00"},
        {99, "10 00 a0 00 03 00 f4 30 4c 00"}}},
      // A personalized unique chain mail with two perfect skulls in its sockets; lightning
      // resist is 8 bits up to 98 and 9 in 99.
      {"chain mail",
       {{96, kChainMail96},
        {97,
         "10 08 80 01 cc 0c 40 60 36 3d 47 f2 05 69 8e 2a b8 86 d9 f4 b2 1c c0 0a ff fc 04 42 "
         "95 14 50 32 02 0a 00 ad ff" +
             kChainMailChildren97},
        {98,
         "10 08 80 01 cc 0c 40 60 36 3d 47 f2 05 69 8e 2a b8 0a 63 a3 2b 93 03 60 85 7f 7e 02 "
         "a1 4a 0a 28 19 01 05 80 d6 7f" +
             kChainMailChildren97},
        {99,
         "10 08 80 01 cc 0c 40 60 36 3d 47 f2 05 69 8e 2a b8 0a 63 a3 2b 93 03 60 85 7f 7e 02 "
         "a1 4a 0a 73 32 02 0a 00 ad ff" +
             kChainMailChildren97}}},
      // A magic ring, poison resist +5: stored 55 in 8 bits up to 98, 205 in 9 bits in 99.
      {"ring",
       {{96, "4a 4d 10 00 80 00 65 00 8a 2a 97 e6 06 82 a6 8f b6 67 02 8d 4d 01 40 8b 9b ff"},
        {97, "10 00 80 00 05 14 f5 fc d8 d0 f4 d1 f6 4c a0 b1 29 00 68 71 f3 1f"},
        {98, "10 00 80 00 05 14 f5 fc d8 d0 f4 d1 f6 4c a0 b1 29 00 68 71 f3 1f"},
        {99, "10 00 80 00 05 14 f5 fc d8 d0 f4 d1 f6 4c a0 b1 29 00 68 d1 ec 3f"}}},
      // A buckler of 1.09: defense in 10 bits and current durability in 8, 11 and 9 from 96.
      {"buckler",
       {{92, "4a 4d 10 20 82 00 64 a4 00 20 56 37 06 82 33 36 57 d0 80 00 02 06 86 ff"},
        {96, "4a 4d 10 20 82 00 64 a4 00 20 56 37 06 82 33 36 57 d0 80 00 02 0c 0c fe 03"},
        {97, "10 20 82 00 4b 01 40 a1 08 67 6c ae a0 01 01 04 18 18 fc 07"},
        {98, "10 20 82 00 4b 01 40 a1 08 67 6c ae a0 01 01 04 18 18 fc 07"},
        {99, "10 20 82 00 4b 01 40 a1 08 67 6c ae a0 01 01 04 18 18 fc 07"}}},
  };
  return vectors;
}

// The vector of that name ("rune", "chain mail", "ring", "buckler").
inline const Vector& TreeVector(const std::string& name) {
  for (const Vector& v : TreeVectors()) {
    if (v.name == name) return v;
  }
  return TreeVectors().front();
}

}  // namespace satchelry::test
