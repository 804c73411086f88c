#include "app/autoplay.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "engine/driver/tap.h"
#include "engine/engine.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"

namespace lumora {

Autoplay::Autoplay(Engine& engine, std::string shotDir)
    : engine_(engine), shotDir_(std::move(shotDir)) {}

void Autoplay::addScreen(BotScreen screen) {
  screens_.push_back(std::move(screen));
}

void Autoplay::addObserver(std::function<void(Autoplay&)> observer) {
  observers_.push_back(std::move(observer));
}

const BotScreen* Autoplay::screenInFront() {
  for (const BotScreen& s : screens_)
    if (s.inFront && s.inFront(*this)) return &s;
  return nullptr;
}

void Autoplay::beforeFrame() {
  const BotScreen* screen = screenInFront();
  std::string name = screen ? screen->name : std::string();
  if (name != lastScreen_) {
    lastScreen_ = name;
    if (screen) note(fmt::format("on the screen {}", name));
    // A new screen is looked at before anything is pressed on it, on unscaled
    // time: a game frozen by its time scale is still looked at.
    if (screen)
      nextActionAt_ =
          engine_.time().unscaledTime + engine_.random().range(screen->thinkMin, screen->thinkMax);
    return;
  }
  if (!screen || engine_.time().unscaledTime < nextActionAt_) return;
  // A script playing alongside has the pointer this frame; the bot waits one.
  if (engine_.input().pointerPressedThisFrame()) return;

  std::vector<const BotAction*> possible;
  int total = 0;
  for (const BotAction& a : screen->actions)
    if (a.weight > 0 && (!a.possible || a.possible(*this))) {
      possible.push_back(&a);
      total += a.weight;
    }
  if (possible.empty()) return;
  int roll = pick(0, total);
  const BotAction* chosen = possible.back();
  for (const BotAction* a : possible) {
    if (roll < a->weight) {
      chosen = a;
      break;
    }
    roll -= a->weight;
  }
  ++actions_;
  note(chosen->name);
  chosen->act(*this);
  nextActionAt_ =
      engine_.time().unscaledTime + engine_.random().range(screen->thinkMin, screen->thinkMax);
}

void Autoplay::afterFrame() {
  for (auto& observer : observers_) observer(*this);
  if (wantedShots_.empty()) return;
  RenderSystem* render = engine_.system<RenderSystem>();
  if (!render || shotDir_.empty()) {
    wantedShots_.clear();
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(shotDir_, ec);
  for (const std::string& name : wantedShots_) {
    std::string path = (std::filesystem::path(shotDir_) / (name + ".png")).string();
    std::string error;
    if (render->saveScreenshot(path, error)) {
      saved_[name] = path;
      note(fmt::format("screenshot {}", path));
    } else {
      engine_.log().warning(fmt::format("Autoplay: cannot save {}: {}", path, error));
    }
  }
  wantedShots_.clear();
}

std::string Autoplay::finish() {
  std::string line =
      fmt::format("Autoplay summary: {} actions, {} spins, {} wins, {} free spins, balance {}",
                  actions_, stats_.spins, stats_.wins, stats_.freeSpins,
                  engine_.culture().format(stats_.balance, "#,##0.00"));
  for (const auto& [game, tally] : stats_.games)
    line += fmt::format("; {}: {} rounds, {} won", game, tally.rounds, tally.winnings);
  engine_.log().info(line);
  return line;
}

bool Autoplay::tap(const std::string& objectName) {
  UiSystem* ui = engine_.system<UiSystem>();
  if (ui && ui->tap(objectName)) return true;
  const SceneObject* object = engine_.findObject(objectName);
  std::string problem;
  std::optional<Vec2> point = object ? tapPoint(engine_, *object, problem) : std::nullopt;
  if (point) tapScreen(engine_, *point);
  return point.has_value();
}

void Autoplay::tapAt(Vec2 windowPoint) {
  tapScreen(engine_, windowPoint);
}

bool Autoplay::tapWorld(Vec2 world) {
  std::optional<Vec2> point = worldToScreen(engine_, world);
  if (point) tapScreen(engine_, *point);
  return point.has_value();
}

void Autoplay::pressKey(Key key) {
  engine_.input().pressKey(key);
  engine_.input().releaseKey(key);
}

std::vector<DrawnButton> Autoplay::drawnButtons() const {
  std::vector<DrawnButton> out;
  const UiSystem* ui = engine_.system<UiSystem>();
  if (const InterfacePass* pass = ui ? ui->interfacePass() : nullptr)
    for (const InterfacePass::Command* b : pass->buttons()) out.push_back({b->text, b->rect});
  return out;
}

bool Autoplay::tapDrawnButton(std::string_view text) {
  for (const DrawnButton& b : drawnButtons())
    if (b.text == text) {
      tapAt({b.rect.x + b.rect.w / 2, b.rect.y + b.rect.h / 2});
      return true;
    }
  return false;
}

bool Autoplay::shown(const std::string& objectName) const {
  return engine_.findObject(objectName) != nullptr;
}

int Autoplay::pick(int min, int max) {
  return engine_.random().range(min, max);
}

void Autoplay::note(const std::string& text) {
  engine_.log().info("Autoplay: " + text);
}

void Autoplay::shot(const std::string& name) {
  if (saved_.count(name) ||
      std::find(wantedShots_.begin(), wantedShots_.end(), name) != wantedShots_.end())
    return;
  wantedShots_.push_back(name);
}

}  // namespace lumora
