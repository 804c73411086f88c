/*
 * Builds the small machine shared by tests and lays out grids for it, stored reel by reel from the
 * top row down.
 */
#include "tests/slot/machine_fixture.h"

namespace Kiro::test {

void buildTestMachine(SlotMachine& m) {
  m.name = "test";
  m.ReelCount = 5;
  m.RowCount = 3;
  // The order must match the Sym enum, whose values index this list.
  m.Symbols = {
      Symbol("A", SymbolType::Normal, 1, "1,2,3,4,5"),
      Symbol("B", SymbolType::Normal, 1, "10,20,30,40,50"),
      Symbol("X", SymbolType::Normal, 1, "7,0,0,0,0"),
      Symbol("W", SymbolType::Wild, 1, "0"),
      Symbol("W2", SymbolType::Wild2X, 1, "0"),
      Symbol("W3", SymbolType::Wild3X, 1, "0"),
      Symbol("FC", SymbolType::WildFC, 1, "0"),
      Symbol("SC", SymbolType::Scatter, 1, "0,0,10,15,20"),
      Symbol("BO", SymbolType::Bonus, 1, "0"),
  };
  m.Lines = {Line(1, 1, 1, 1, 1, "FF0000"), Line(2, 2, 2, 2, 2, "00FF00")};
  m.BetTable = {1, 2, 5};
  m.LineMin = 1;
}

std::vector<std::int32_t> middleRow(const std::vector<std::int32_t>& cells, int reels, int rows) {
  std::vector<std::int32_t> grid(static_cast<std::size_t>(reels * rows), BO);
  int r = 0;
  // Reel 2 with three rows gives 2 * 3 + 1 = 7. Cells must not outnumber the reels, or the write
  // leaves the grid.
  for (std::int32_t cell : cells) grid[static_cast<std::size_t>(r++ * rows + 1)] = cell;
  return grid;
}

}  // namespace Kiro::test
