/*
 * Counts a shown number towards its target, one step per Advance call. ChangeTo sets the target
 * and starts the count, Advance moves the value and refreshes the label, and End lands on the
 * target and calls the receiver.
 */
#include "slot/kiro_number.h"

#include <cmath>

#include "slot/kiro_utilities.h"

namespace Kiro {

KiroNumber::KiroNumber(IncType type, std::string _strFormat, double min, double max,
                       double current) {
  Init(type, std::move(_strFormat), min, max, current);
}

// Sets value and target without clamping or refreshing the label; label and receiver stay
// attached.
void KiroNumber::Init(IncType type, std::string _strFormat, double min, double max,
                      double current) {
  eType = type;
  strFormat = std::move(_strFormat);
  fMin = min;
  fMax = max;
  fCurrent = fTarget = current;
  bInChange = false;
}

void KiroNumber::AddUIText(Label ui) {
  UIText = std::move(ui);
  if (UIText) UIText(ToString());
}

// An empty range has no position in it; 0 rather than a division by zero.
float KiroNumber::Ratio() const {
  return fMax == fMin ? 0.0f : static_cast<float>((fCurrent - fMin) / (fMax - fMin));
}

float KiroNumber::TargetRatio() const {
  return fMax == fMin ? 0.0f : static_cast<float>((fTarget - fMin) / (fMax - fMin));
}

void KiroNumber::ChangeTo(double target) {
  // A count already running keeps its pace, so a new target does not slow it down.
  if (!bInChange) {
    bInChange = true;
    fAge = 0;
    fInc = 1;
  }
  if (target < fMin) target = fMin;
  if (target > fMax) target = fMax;
  fTarget = target;
}

void KiroNumber::ChangeDelta(double delta) {
  // Adds to the target, not the shown value, so deltas given during a count add up.
  ChangeTo(fTarget + delta);
}

void KiroNumber::Advance(float frameTime) {
  if (!bInChange) return;
  fAge += frameTime * 6.0f;
  // At 60 frames a second, fAge goes 0.1, 0.2 and the steps are about 2.1, then 3.3.
  fInc += std::exp(fAge);
  if (fTarget > fCurrent) {
    fCurrent += fInc;
    if (fCurrent >= fTarget) End();
  } else {
    fCurrent -= fInc;
    if (fCurrent <= fTarget) End();
  }
  if (UIText) UIText(ToString());
}

void KiroNumber::End() {
  // Cleared before the receiver runs, so that a ChangeTo made from it starts a fresh count.
  bInChange = false;
  fCurrent = fTarget;
  if (m_EventTarget) m_EventTarget(m_EventFunction, m_EventParameter);
}

void KiroNumber::SetReceiver(EventTarget target, std::string functionName, std::any parameter) {
  m_EventTarget = std::move(target);
  m_EventFunction = std::move(functionName);
  m_EventParameter = std::move(parameter);
}

std::string KiroNumber::ToString() const {
  switch (eType) {
    case IncType::VALUE:
      return KiroUtilities::FormatNumber(fCurrent, strFormat);
    case IncType::VALUEwithMAX:
      return KiroUtilities::FormatNumber(fCurrent, strFormat) + " / " +
             KiroUtilities::FormatNumber(fMax, strFormat);
    case IncType::TIME:
      // Drops the fraction: 59.9 shows as 59 seconds.
      return KiroUtilities::SecToString(static_cast<long long>(std::trunc(fCurrent)));
    case IncType::NONE:
      return "";
  }
  return "";
}

}  // namespace Kiro
