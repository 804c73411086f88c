#pragma once

#include <any>
#include <functional>
#include <string>

namespace Kiro {

// A number shown on a label that counts towards its target with steps that
// grow exponentially, so that large jumps finish in about a second.
class KiroNumber {
 public:
  enum class IncType { NONE = -1, VALUE = 0, VALUEwithMAX = 1, TIME = 2 };

  // The label: whatever shows the text (the engine's text label in a scene).
  using Label = std::function<void(const std::string&)>;
  // The receiver of a finished count: calls the named method with the parameter.
  using EventTarget = std::function<void(const std::string& function, const std::any& parameter)>;

  bool bInChange = false;
  float fAge = 0;
  float fInc = 1;
  double fTarget = 0;
  double fMin = 0;
  double fMax = 1;
  double fCurrent = 0;
  IncType eType = IncType::VALUEwithMAX;
  std::string strFormat = "#,##0";
  EventTarget m_EventTarget;
  std::string m_EventFunction;
  std::any m_EventParameter;
  Label UIText;

  KiroNumber() = default;
  KiroNumber(IncType type, std::string _strFormat, double min, double max, double current);

  void Init(IncType type, std::string _strFormat, double min, double max, double current);
  void AddUIText(Label ui);

  void TypeSet(IncType type) { eType = type; }
  IncType Type() const { return eType; }
  bool InChange() const { return bInChange; }
  double Current() const { return fCurrent; }
  double Min() const { return fMin; }
  double Max() const { return fMax; }
  void MaxSet(double value) { fMax = value; }
  double Target() const { return fTarget; }

  float Ratio() const;
  float TargetRatio() const;

  void ChangeTo(double target);
  void ChangeDelta(double delta);
  // One frame of counting; frameTime is the frame's scaled time in seconds.
  void Advance(float frameTime);
  void End();
  void SetReceiver(EventTarget target, std::string functionName, std::any parameter);

  std::string ToString() const;
};

}  // namespace Kiro
