/*
 * Plays a time-sorted list of script actions into the engine. Before a frame, beforeFrame works
 * out the game time that frame will reach and hands the due actions to run, which logs and
 * dispatches them. Pointer, key and text actions post to the engine's input, while shots and dumps
 * write files and count their failures. The index next_ just moves forward, so an action is tried
 * once, whether or not it succeeds. The caller must pass the real length of the frame about to
 * run, since the choice of due actions rests on it.
 */
#include "engine/driver/script_player.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/driver/tap.h"
#include "engine/driver/ui_dump.h"
#include "engine/engine.h"
#include "engine/render/render_system.h"
#include "engine/ui/interface_pass.h"
#include "engine/ui/ui_system.h"

namespace lumora {

namespace {

using Kind = ScriptAction::Kind;

// The batch in beforeFrame ends after one of these kinds, even when a tap found no target and
// posted nothing.
bool isInput(Kind k) {
  return k == Kind::Tap || k == Kind::TapDrawn || k == Kind::Key || k == Kind::Type;
}

}  // namespace

// The sort is stable, so actions with equal times keep the order they were given in. beforeFrame
// depends on the time order, because it stops at the first action that is not yet due.
ScriptPlayer::ScriptPlayer(Engine& engine, std::vector<ScriptAction> actions)
    : engine_(engine), actions_(std::move(actions)) {
  // Callers may hand over actions in file order; they run in time order.
  std::stable_sort(actions_.begin(), actions_.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.at < b.at; });
}

std::optional<double> ScriptPlayer::beforeFrame(double frameSeconds) {
  const Time& time = engine_.time();
  // Negative lengths count as zero and long ones are capped. At game time 1.0 with a time scale of
  // 0.5, an uncapped 0.02 s frame reaches 1.01: an action at 1.01 runs now, one at 1.02 waits.
  const double step = std::min(std::max(0.0, frameSeconds), Time::kMaxFrameTime);
  // The game time this frame will reach.
  const double reaches = time.gameTime + step * time.timeScale;
  std::optional<double> stall;
  // The small slack lets an action due exactly at the frame's end run despite rounding in the sum.
  // The quit request is checked again after each action, so later ones stay unplayed once it is
  // set.
  while (!done() && actions_[next_].at <= reaches + 1e-9 && !engine_.quitRequested()) {
    const ScriptAction& action = actions_[next_++];
    run(action, stall);
    // The frame must see an input before anything after it looks or acts.
    if (stall || isInput(action.kind)) break;
  }
  return stall;
}

void ScriptPlayer::run(const ScriptAction& a, std::optional<double>& stall) {
  std::string what = scriptActionName(a.kind);
  if (!a.target.empty()) what += " " + a.target;
  if (a.kind == Kind::Stall) what += fmt::format(" {}", a.seconds);
  if (a.kind == Kind::Seed) what += fmt::format(" {}", a.seed);
  // Logged before the action runs, so its own warning or error follows this line. The time shown
  // can be earlier than the action's moment, because the frame that reaches it has not run yet.
  engine_.log().info(
      fmt::format("script:{}: {} (game time {:.2f} s)", a.line, what, engine_.time().gameTime));
  switch (a.kind) {
    case Kind::Tap:
      tap(a);
      break;
    case Kind::TapDrawn:
      tapDrawn(a);
      break;
    case Kind::Type:
      type(a);
      break;
    case Kind::Key:
      // Both halves are posted before the same frame, so a script key press is not held across
      // frames.
      engine_.input().pressKey(a.key);
      engine_.input().releaseKey(a.key);
      break;
    case Kind::Pause:
      engine_.appPause(true);
      break;
    case Kind::Resume:
      engine_.appPause(false);
      break;
    case Kind::Focus:
      engine_.appFocus(true);
      break;
    case Kind::Blur:
      engine_.appFocus(false);
      break;
    case Kind::Stall:
      // Nothing waits here: the length goes back through beforeFrame to the caller, and having it
      // set ends the batch.
      stall = a.seconds;
      break;
    case Kind::Seed:
      engine_.random().seed(a.seed);
      break;
    case Kind::Shot:
      shot(a);
      break;
    case Kind::Dump:
      dump(a);
      break;
    case Kind::Quit:
      engine_.quit();
      break;
  }
}

// Either step, the lookup or the aiming, leaves its reason in problem, so one warning serves both.
// A missed tap does not count in failures_.
void ScriptPlayer::tap(const ScriptAction& a) {
  std::string problem;
  SceneObject* object = findScriptTarget(engine_, a.target, problem);
  std::optional<Vec2> point = object ? tapPoint(engine_, *object, problem) : std::nullopt;
  if (!point) {
    engine_.log().warning(fmt::format("script:{}: tap {}: {}", a.line, a.target, problem));
    return;
  }
  tapScreen(engine_, *point);
}

void ScriptPlayer::tapDrawn(const ScriptAction& a) {
  // The buttons the last frame's interface pass drew: the ones a player sees.
  const UiSystem* ui = engine_.system<UiSystem>();
  const InterfacePass* pass = ui ? ui->interfacePass() : nullptr;
  std::vector<const InterfacePass::Command*> matching;
  if (pass)
    for (const InterfacePass::Command* b : pass->buttons())
      if (b->text == a.target) matching.push_back(b);
  // The text must match in full and on exactly one button, otherwise nothing is pressed. Without a
  // UI system or an interface pass the list is empty, which reads as no such button.
  if (matching.size() != 1) {
    engine_.log().warning(
        matching.empty()
            ? fmt::format("script:{}: tapdrawn {}: no drawn button reads that", a.line, a.target)
            : fmt::format("script:{}: tapdrawn {}: {} drawn buttons read that", a.line, a.target,
                          matching.size()));
    return;
  }
  const ScreenRect& r = matching.front()->rect;
  tapScreen(engine_, {r.x + r.w / 2, r.y + r.h / 2});
}

// When the target cannot be tapped the text is dropped as well, so it does not go to whatever
// field had the focus before.
void ScriptPlayer::type(const ScriptAction& a) {
  std::string problem;
  SceneObject* object = findScriptTarget(engine_, a.target, problem);
  std::optional<Vec2> point = object ? tapPoint(engine_, *object, problem) : std::nullopt;
  if (!point) {
    engine_.log().warning(fmt::format("script:{}: type {}: {}", a.line, a.target, problem));
    return;
  }
  // The tap gives the field the focus; the field takes the text in the same frame.
  tapScreen(engine_, *point);
  engine_.input().typeText(a.text);
}

void ScriptPlayer::shot(const ScriptAction& a) {
  // This reason stands when there is no render system, as saveScreenshot is then not called to
  // give its own.
  std::string error = "nothing is drawn in this run";
  RenderSystem* render = engine_.system<RenderSystem>();
  if (render && render->saveScreenshot(a.target, error)) return;
  ++failures_;
  engine_.log().error(fmt::format("script:{}: shot {}: {}", a.line, a.target, error));
}

void ScriptPlayer::dump(const ScriptAction& a) {
  std::string error;
  if (saveUiDump(engine_, a.target, error)) return;
  ++failures_;
  engine_.log().error(fmt::format("script:{}: dump {}: {}", a.line, a.target, error));
}

}  // namespace lumora
