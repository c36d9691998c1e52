// Makes a pair of table sets for the table-driven block cipher: a forward set and the set
// that inverts it, from a seed. Each non-final round of the forward set is a byte bijection
// per state position followed by an invertible column mixing over GF(2^8) between permuted
// positions; the final round is a byte bijection and an output permutation. The inverse set
// undoes them in the opposite order with the inverse bijections and the inverse matrix, so
// that it has the same round structure. Position bytes carry random high bits, and the parts
// of the set the engine does not read are random, so that an engine reading them shows.
#pragma once

#include <cstdint>
#include <vector>

namespace cryptotest {

struct TableSetPair {
  std::vector<uint8_t> forward;
  std::vector<uint8_t> inverse;
};

// rounds is 10, 12 or 14.
TableSetPair makeInvertibleTableSets(int rounds, uint64_t seed);

}  // namespace cryptotest
