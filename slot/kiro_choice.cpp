/*
 * Picks an ID by weight, subtracting each weight from the drawn number until it falls inside one.
 */
#include "slot/kiro_choice.h"

namespace Kiro {

void KiroChoice::Clear() {
  IDs.clear();
  Values.clear();
  ValueTotal = 0;
}

void KiroChoice::Add(std::int32_t id, std::int32_t value) {
  if (value == 0) return;
  IDs.push_back(id);
  Values.push_back(value);
  ValueTotal += value;
}

std::int32_t KiroChoice::Choice(std::int32_t choice) const {
  if (choice < 0 || choice >= ValueTotal) return -1;
  for (std::size_t i = 0; i < Values.size(); ++i) {
    // With weights 2 and 3, a draw of 3 passes the first, becomes 1 and picks the second.
    if (choice < Values[i]) return IDs[i];
    choice -= Values[i];
  }
  return -1;
}

}  // namespace Kiro
