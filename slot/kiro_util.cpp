/*
 * Runs timed scale animations on scene objects, shifts widgets back onto the screen and feeds
 * engine state to the helpers of KiroUtilities. Both scale calls start the same coroutine, which
 * sleeps between steps and therefore holds references that it tests again after waking. The date,
 * path and cipher wrappers fetch the clock, data folder or key from the engine on each call and
 * pass on this component's logger.
 */
#include "slot/kiro_util.h"

#include <array>
#include <filesystem>

#include "engine/engine.h"
#include "engine/ui/ui_system.h"

namespace Kiro {

void KiroUtil::onCreate() {
  instance = this;
}

lumora::SequenceHandle KiroUtil::ImageScale(lumora::Image& img, lumora::Color color,
                                            float ScaleStart, float ScaleMax, float ScaleEnd,
                                            float ScaleTime, float fDelay) {
  return startSequence(scaleSequence(lumora::Ref<lumora::SceneObject>(img.object()), img, color,
                                     ScaleStart, ScaleMax, ScaleEnd, ScaleTime, fDelay));
}

lumora::SequenceHandle KiroUtil::ObjectScale(lumora::Transform& tr, float ScaleStart,
                                             float ScaleMax, float ScaleEnd, float ScaleTime,
                                             float fDelay) {
  return startSequence(scaleSequence(lumora::Ref<lumora::SceneObject>(tr.object()), nullptr, {},
                                     ScaleStart, ScaleMax, ScaleEnd, ScaleTime, fDelay));
}

lumora::Sequence KiroUtil::scaleSequence(lumora::Ref<lumora::SceneObject> target,
                                         lumora::Ref<lumora::Image> img, lumora::Color color,
                                         float ScaleStart, float ScaleMax, float ScaleEnd,
                                         float ScaleTime, float fDelay) {
  if (fDelay > 0.01f) co_await lumora::seconds(fDelay);
  if (!target) co_return;
  // A zero time would make the step infinite: such a pop simply ends at once.
  const float unit =
      ScaleTime > 0 ? (ScaleMax + (ScaleMax - ScaleEnd) - ScaleStart) / ScaleTime : 0.0f;
  float scale = ScaleStart;
  float age = 0;
  bool last = ScaleTime <= 0;
  if (last) scale = ScaleEnd;
  target->transform().setLocalScale(scale);
  if (img) img->color = color;
  while (true) {
    // The object may have been destroyed during the wait, so this test has to come before each
    // use.
    if (!target) co_return;
    target->transform().setLocalScale(shownScale(scale, ScaleMax));
    if (last) break;
    co_await lumora::seconds(0.03);
    age += 0.03f;
    scale += unit * 0.03f;
    if (age > ScaleTime) {
      // Steps rarely land exactly on the end, so one more pass sets the exact final scale and then
      // leaves the loop.
      scale = ScaleEnd;
      last = true;
    }
  }
}

bool KiroUtil::MakeUIInsideScreen(lumora::Transform& tr) {
  lumora::Engine& engine = tr.object().engine();
  auto* ui = engine.system<lumora::UiSystem>();
  if (!ui) return false;
  // Bounds are read from the node below, so the layout is brought up to date first.
  ui->layout();
  const lumora::UiNode* node = ui->node(tr.object());
  if (!node) return false;
  const lumora::CanvasView view = ui->view();
  const lumora::Vec2 screen = engine.screenSize();
  const std::array<lumora::Vec2, 4> corners{
      lumora::Vec2{node->min.x, node->min.y}, lumora::Vec2{node->min.x, node->max.y},
      lumora::Vec2{node->max.x, node->max.y}, lumora::Vec2{node->max.x, node->min.y}};
  // One call corrects one corner, on both axes. With a view scale of 2 and a screen 720 high, a
  // corner at (-20, 740) gives dx 20 and dy -20, a move of 10 right and 10 up.
  for (lumora::Vec2 corner : corners) {
    const lumora::Vec2 at = view.toScreen(node->toCanvas.apply(corner));
    float dx = 0, dy = 0;
    if (at.x < 0) dx = -at.x;
    if (at.x > screen.x) dx = screen.x - at.x;
    if (at.y < 0) dy = -at.y;
    if (at.y > screen.y) dy = screen.y - at.y;
    if (dx == 0 && dy == 0) continue;
    // Window pixels (y down) back to canvas units (y up); the widget's parent
    // is taken as unscaled, as the kit's dialogs are.
    tr.translate({dx / view.scale, -dy / view.scale, 0});
    return true;
  }
  return false;
}

std::string KiroUtil::DateStringChange(std::string_view Regdate) {
  const auto local = engine().clock().localNow();
  return KiroUtilities::DateStringChange(Regdate, std::chrono::floor<std::chrono::seconds>(local),
                                         &log());
}

std::string KiroUtil::pathForDocumentsFile(std::string_view filename) {
  const std::string& dataDir = engine().dataDir();
  // An empty folder has no parent, so the result would be a bare relative name, resolved against
  // the working directory.
  if (dataDir.empty()) {
    log().error("pathForDocumentsFile: the game has no data folder");
    return "";
  }
  return KiroUtilities::pathForDocumentsFile(filename, dataDir, &log());
}

std::optional<std::string> KiroUtil::Encrypt(std::string_view toEncrypt) {
  return KiroUtilities::Encrypt(toEncrypt, engine().settings().kitCipherKey, &log());
}

std::optional<std::string> KiroUtil::Decrypt(std::string_view toDecrypt) {
  return KiroUtilities::Decrypt(toDecrypt, engine().settings().kitCipherKey, &log());
}

}  // namespace Kiro
