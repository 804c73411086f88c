/*
 * Builds a JSON text of what the engine currently shows and saves it to a file. uiDumpText brings
 * the UI layout up to date, then collect walks both scenes parent before child and adds one
 * describe record per shown object. The outer braces and line breaks are put together by hand
 * around the JSON library's output, which gives the one-record-a-line form. The walk shares one
 * name cache, so a component class has its name decoded once per dump. saveUiDump goes through a
 * temporary file beside the target.
 */
#include "engine/driver/ui_dump.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <typeindex>
#include <unordered_map>

#include "engine/audio/sound.h"
#include "engine/driver/tap.h"
#include "engine/engine.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/ui_system.h"

namespace lumora {

namespace {

using Json = nlohmann::ordered_json;

// Figures as a tester reads them, not float noise (0.6, not 0.60000002):
// the shortest double that prints as the rounded decimal.
double rounded(double v, int decimals = 4) {
  // JSON has no number for infinity or NaN, so both are written as 0.
  if (!std::isfinite(v)) return 0.0;
  return std::strtod(fmt::format("{:.{}f}", v, decimals).c_str(), nullptr);
}

std::string hexColor(Color c) {
  // Channels are clamped before scaling, so each fits two hex digits: 0.5 gives 127.5, rounds to
  // 128 and prints as 80, while 1.5 prints as FF.
  auto byte = [](float v) { return static_cast<int>(std::lround(clamp01(v) * 255)); };
  return fmt::format("#{:02X}{:02X}{:02X}{:02X}", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// The class name without its namespaces: what a component is, as written in code.
class KindNames {
 public:
  const std::string& of(const Component& c) {
    // Inserts an empty name the first time a class is seen and finds the stored one afterwards.
    // The returned reference outlasts later insertions, since unordered_map does not move its
    // elements when it grows.
    auto [it, added] = names_.try_emplace(std::type_index(typeid(c)));
    if (added) {
      int status = 0;
      // __cxa_demangle allocates its result with malloc, hence the free deleter. If it fails, the
      // raw type name is used instead.
      std::unique_ptr<char, void (*)(void*)> full(
          abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status), std::free);
      std::string name = status == 0 && full ? full.get() : typeid(c).name();
      if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
      it->second = std::move(name);
    }
    return it->second;
  }

 private:
  std::unordered_map<std::type_index, std::string> names_;
};

// Keeps the text of the parsed runs and drops their styles; a run marked as a line break adds a
// newline instead of its text.
std::string shownText(const TextLabel& label) {
  std::string out;
  for (const TextRun& run : parseRichText(label.text, TextStyle{}, label.richText))
    out += run.lineBreak ? std::string("\n") : run.text;
  return out;
}

// Takes the first component that is created and enabled. Whether the object itself is shown is not
// tested here, because collect has already left out hidden ones.
template <class T>
const T* liveComponent(const SceneObject& o) {
  for (const T* t : o.getComponents<T>())
    if (t->isCreated() && t->enabled()) return t;
  return nullptr;
}

// Path, tag, components and scale are written for each object; the other keys appear when they
// apply, so a missing key carries meaning. ordered_json keeps insertion order, so the order of
// statements here is the order of keys in the dump.
Json describe(const SceneObject& o, const UiSystem* ui, KindNames& kinds, bool persistent) {
  Json j;
  j["path"] = objectPath(o);
  if (persistent) j["persistent"] = true;
  j["tag"] = o.tag();
  Json components = Json::array();
  for (const auto& c : o.components()) components.push_back(kinds.of(*c));
  j["components"] = std::move(components);
  Vec3 s = o.transform().localScale();
  j["scale"] = {rounded(s.x), rounded(s.y), rounded(s.z)};

  const UiNode* node = ui ? ui->node(o) : nullptr;
  // Without a UI node there is no group fading to apply, and 1 leaves the graphic's own alpha
  // unchanged.
  const float groups = node ? node->alpha : 1.0f;
  if (const auto* label = liveComponent<TextLabel>(o)) j["text"] = shownText(*label);
  // A field's own text, masked as the player sees it.
  if (const auto* field = liveComponent<InputField>(o)) j["text"] = field->displayText();
  if (const auto* control = liveComponent<Selectable>(o))
    j["interactable"] =
        control->isInteractable() && (!ui || ui->interactableInTree(control->object()));
  if (const auto* toggle = liveComponent<Toggle>(o)) j["on"] = toggle->isOn;
  if (const auto* slider = liveComponent<Slider>(o)) j["value"] = rounded(slider->value());
  const auto* image = liveComponent<Image>(o);
  if (image && image->type == ImageType::Filled) j["fillAmount"] = rounded(image->fillAmount);

  const Graphic* graphic = liveComponent<Graphic>(o);
  // A button with no live graphic on its own object reports the one it targets, which may sit
  // elsewhere.
  if (!graphic)
    if (const auto* button = liveComponent<Button>(o)) graphic = button->targetGraphic.get();
  if (graphic) {
    const auto* ug = dynamic_cast<const UiGraphic*>(graphic);
    Color drawn = ug ? ug->drawnColor() : graphic->color;
    // alpha includes the fading of the groups, color does not: a drawn alpha of 0.5 under a group
    // alpha of 0.5 gives alpha 0.25 but a color ending in 80.
    j["alpha"] = rounded(drawn.a * groups);
    j["color"] = hexColor(drawn);
  } else if (liveComponent<GroupAlpha>(o)) {
    j["alpha"] = rounded(groups);
  }

  Json sounds = Json::array();
  // Disabled sources are listed too, as long as they are created.
  for (const SoundSource* source : o.getComponents<SoundSource>())
    if (source->isCreated())
      sounds.push_back({{"playing", source->isPlaying()},
                        {"volume", rounded(source->volume)},
                        {"mute", source->mute}});
  if (!sounds.empty()) j["sounds"] = std::move(sounds);
  return j;
}

void collect(const SceneObject& o, const UiSystem* ui, KindNames& kinds, bool persistent,
             Json& out) {
  // A hidden or destroyed object ends the walk for everything below it.
  if (!o.shownInHierarchy() || o.isDestroyed()) return;
  out.push_back(describe(o, ui, kinds, persistent));
  for (const auto& child : o.children()) collect(*child, ui, kinds, persistent, out);
}

// The local clock as ISO 8601 with its offset, to the millisecond.
std::string localClockText(const Clock& clock) {
  using namespace std::chrono;
  SystemTime now = clock.utcNow();
  minutes offset = clock.localOffset(now);
  auto local = floor<milliseconds>(Clock::toLocal(now, offset));
  // Splits the time into whole days for the date and the rest for the time of day. floor rounds
  // downwards, so the rest stays non-negative even for times before 1970.
  auto day = floor<days>(local);
  year_month_day date{day};
  hh_mm_ss time{local - day};
  int off = static_cast<int>(offset.count());
  // The sign is printed apart from the absolute minutes, as dividing a negative offset would put a
  // sign on both fields: -210 minutes prints as -03:30.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}{:02}:{:02}", int(date.year()),
                     unsigned(date.month()), unsigned(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), time.subseconds().count(),
                     off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60);
}

}  // namespace

std::string uiDumpText(Engine& engine) {
  UiSystem* ui = engine.system<UiSystem>();
  if (ui) ui->layout();
  KindNames kinds;
  Json objects = Json::array();
  for (const auto& root : engine.activeScene().roots()) collect(*root, ui, kinds, false, objects);
  for (const auto& root : engine.persistentScene().roots())
    collect(*root, ui, kinds, true, objects);
  // Texts are the game's own UTF-8; anything else is shown, not refused.
  auto text = [](const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); };
  Json scene = {{"index", engine.activeSceneIndex()}, {"name", engine.activeSceneName()}};
  // One object a line, so that a search for a name shows all of it.
  std::string out = fmt::format(
      "{{\n  \"scene\": {},\n  \"gameTime\": {},\n  \"frame\": {},\n  \"clock\": \"{}\",\n",
      text(scene), text(rounded(engine.time().gameTime, 6)), engine.time().frameCount,
      localClockText(engine.clock()));
  out += "  \"objects\": [";
  // The separator goes before each record but the first, so no comma trails the last. An empty
  // list closes on its own line as [].
  for (std::size_t i = 0; i < objects.size(); ++i)
    out += (i ? ",\n    " : "\n    ") + text(objects[i]);
  out += objects.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

bool saveUiDump(Engine& engine, const std::string& path, std::string& error) {
  const std::string text = uiDumpText(engine);
  // Written aside and renamed, so a reader never sees half a dump.
  const std::string temporary = path + ".part";
  {
    // The stream lives in an inner scope so that the file is closed before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Without the flush, a write error in buffered data could surface at closing, after the check.
    // A failed open is caught by the same check.
    out.flush();
    if (!out) {
      error = fmt::format("cannot write {}", temporary);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    // The message is built before the cleanup, because remove overwrites ec.
    error = fmt::format("cannot write {}: {}", path, ec.message());
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace lumora
