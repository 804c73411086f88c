#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/log.h"
#include "slot/game_result.h"
#include "slot/kiro_choice.h"
#include "slot/kiro_types.h"
#include "slot/mt19937.h"
#include "slot/symbol.h"

namespace Kiro {

// A kit machine without its scene: configuration, bet and line selection,
// drawing and evaluating grids, free spins and the balance. The component
// `SlotGame` adds the reels, badges and events through the virtual hooks, so
// that the payout lab and the tests use the very same arithmetic.
class SlotMachine {
 public:
  SlotMachine();
  virtual ~SlotMachine() = default;
  SlotMachine(const SlotMachine&) = delete;
  SlotMachine& operator=(const SlotMachine&) = delete;

  // Configuration, as set in a scene or read from a machine file.
  std::string name;
  std::vector<Symbol> Symbols;
  std::vector<Kiro::Line> Lines;
  std::int32_t LineMin = 1;
  std::int32_t Line = 0;
  std::vector<float> BetTable;
  std::int32_t Bet = 0;
  float RealBet = 0;
  float TotalBet = 0;
  float Gold = 2000;
  std::int32_t SymbolSize = 160;
  std::int32_t MarginSize = 25;
  float SymbolSizePlusMargin = 0;
  float DampingHeight = 0;
  RNGType rngType = RNGType::EngineRandom;
  std::mt19937 randomInstance;
  MT19937 randomMersenneTwister;
  // The component keeps this equal to its number of reel components.
  std::int32_t ReelCount = 5;
  std::int32_t RowCount = 3;

  // Spin and presentation state.
  bool InSpin = false;
  float SpinAge = 0;
  std::int32_t ActiveReel = -1;
  float BoundSpeed = 30;
  float Acceleration = 3000;
  float SpeedMax = 2000;
  float MinimumRotateDistance = 640;
  float MinimumRotateDistancePredict = 4000;
  bool InResult = false;
  std::array<std::int32_t, 5> SplashCount{};
  std::int32_t SplashActive = -1;
  bool InSplashShow = false;
  std::int32_t WinOffset = 0;
  float WinShowAge = 0;
  std::int32_t WinShowBlinkCount = 2;
  float WinShowPeriod = 1.2f;

  std::vector<KiroChoice> choice;
  std::vector<std::int32_t> Deck;
  GameResult gameResult;
  GameResult resultTest;
  std::int32_t SimulationCount = 10;

  // Where errors go; the component points it at the engine's log.
  lumora::Logger* logger = nullptr;

  // Configuration editing; refused once the machine is in play.
  void SymbolInsert(std::int32_t ID);
  std::int32_t SymbolRemove(std::int32_t ID);
  void SymbolAdd();
  std::int32_t SymbolRemove();
  void LineInsert(std::int32_t ID);
  std::int32_t LineRemove(std::int32_t ID);
  void LineAdd();
  std::int32_t LineRemove();
  void BetInsert(std::int32_t ID);
  std::int32_t BetRemove(std::int32_t ID);
  void BetAdd();
  std::int32_t BetRemove();

  void SetReelCount(std::int32_t value);
  void SetRowCount(std::int32_t value);
  void SetSymbolSize(std::int32_t value);
  void SetMarginSize(std::int32_t value);
  virtual void RepositionSymbols() {}

  void LineSet(std::int32_t value);
  void BetSet(std::int32_t value);

  // None for an index outside the table.
  Symbol* GetSymbol(std::int32_t idx) {
    return idx >= 0 && idx < static_cast<std::int32_t>(Symbols.size()) ? &Symbols[idx] : nullptr;
  }
  Kiro::Line* GetLine(std::int32_t idx) {
    return idx >= 0 && idx < static_cast<std::int32_t>(Lines.size()) ? &Lines[idx] : nullptr;
  }
  std::int32_t GetSymbolIdxByType(SymbolType type) const;
  const Symbol* GetSymbolByType(SymbolType type) const;

  // The first-frame set-up of a machine in play: choice tables, sizes, the
  // first line and bet, a fresh game. Validates the configuration and logs
  // the broken rule; returns whether it is valid.
  bool Start();
  // The first rule the configuration breaks, "" when it keeps them all.
  std::string ConfigurationError() const;
  bool inPlay() const { return inPlay_; }

  bool Spinable() const;
  SlotReturnCode Spin();
  void CreateChoice();
  std::vector<std::int32_t> GetDeck();
  void ApplyResult();
  void CheckWin();
  GameResult& CheckSpinWin(std::vector<std::int32_t>& iDeck, GameResult& result) const;
  std::int32_t GetResultSymbolCount(const std::vector<std::int32_t>& iDeck,
                                    SymbolType eSymbol) const;
  void Simulation();

  // Layout of reels (x, left to right) and symbol slots (y, bottom first, the
  // spare slot last) around the machine's centre.
  static std::vector<float> ReelPositions(std::int32_t reelCount, std::int32_t step);
  static std::vector<float> SlotPositions(std::int32_t rowCount, std::int32_t step);

 protected:
  // Presentation hooks, empty without a scene. Start runs onStarting before
  // the first line and bet are selected and onStarted after.
  virtual void onStarting() {}
  virtual void onStarted() {}
  virtual void onSymbolInserted(Symbol&) {}
  virtual void onReelCountChanged() {}
  virtual void onRowCountChanged() {}
  virtual void onLinesSelected() {}
  virtual void onSpinStarted() {}
  virtual void onReelResult(std::int32_t /*reel*/, const std::vector<std::int32_t>& /*values*/,
                            bool /*longTravel*/) {}
  // The engine's shared generator; without an engine the machine's own one.
  virtual std::int32_t engineRandomRange(std::int32_t minInclusive, std::int32_t maxExclusive);

  void logError(const std::string& text) const;

 private:
  std::int32_t drawNumber(std::int32_t total);
  SymbolType typeOf(std::int32_t idx) const;
  bool validIdx(std::int32_t idx) const {
    return idx >= 0 && idx < static_cast<std::int32_t>(Symbols.size());
  }

  bool inPlay_ = false;
};

}  // namespace Kiro
