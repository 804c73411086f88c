#pragma once

#include <initializer_list>
#include <vector>

#include "slot/slot_machine.h"

namespace Kiro::test {

// Symbol indices of the test machine.
enum Sym : std::int32_t { A, B, X, W, W2, W3, FC, SC, BO };

// Five reels, three rows, one line through the middle row and one through the
// top row; every symbol weighted 1 on every reel. A pays 1,2,3,4,5; B 10,20,30,40,50;
// X pays 7 for one; the scatter awards 0, 0, 10, 15, 20 free spins.
void buildTestMachine(SlotMachine& machine);

// A grid of filler (bonus symbols, which neither match nor pay) with the
// middle row set to cells.
std::vector<std::int32_t> middleRow(const std::vector<std::int32_t>& cells, int reels = 5,
                                    int rows = 3);

}  // namespace Kiro::test
