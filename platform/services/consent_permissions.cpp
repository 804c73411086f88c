/*
 * Answers permission requests from a kept map or, when that does not settle them, through a
 * dialog. request replies at once to a final answer; otherwise the callback waits in waiting_
 * until a button leads to answered, which records and saves the result, closes the dialog and
 * calls everyone waiting. dialog_, asking_ and waiting_ describe the one open question, so they
 * change together. The file is read once at construction and rewritten whenever an answer is set.
 */
#include "platform/services/consent_permissions.h"

#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "engine/json_text.h"
#include "engine/ui/ui_builder.h"

namespace lumora {

namespace {

// These words are also the file format: answerFromName compares against them, so changing one
// makes answers already saved under it unreadable.
const char* answerName(PermissionResult r) {
  switch (r) {
    case PermissionResult::Granted:
      return "granted";
    case PermissionResult::Denied:
      return "denied";
    case PermissionResult::DeniedForGood:
      return "denied for good";
  }
  return "denied";
}

std::optional<PermissionResult> answerFromName(const std::string& name) {
  for (PermissionResult r :
       {PermissionResult::Granted, PermissionResult::Denied, PermissionResult::DeniedForGood})
    if (name == answerName(r)) return r;
  return std::nullopt;
}

}  // namespace

ConsentPermissions::ConsentPermissions(Engine& engine, std::filesystem::path file)
    : engine_(engine), file_(std::move(file)) {
  load();
}

bool ConsentPermissions::granted(const std::string& permission) const {
  return answer(permission) == PermissionResult::Granted;
}

std::optional<PermissionResult> ConsentPermissions::answer(const std::string& permission) const {
  auto it = answers_.find(permission);
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

// A dialog destroyed by something other than answered also counts as closed, so the next request
// can open a new one.
bool ConsentPermissions::dialogOpen() const {
  SceneObject* d = dialog_.get();
  return d && !d->isDestroyed();
}

void ConsentPermissions::request(const std::string& permission,
                                 std::function<void(PermissionResult)> done) {
  auto known = answer(permission);
  // A plain Denied is not final and falls through to ask again.
  if (known == PermissionResult::Granted || known == PermissionResult::DeniedForGood) {
    done(*known);
    return;
  }
  if (dialogOpen() && asking_ != permission) {
    // One question at a time; the other permission is refused this once.
    done(PermissionResult::Denied);
    return;
  }
  waiting_.push_back(std::move(done));
  if (!dialogOpen()) openDialog(permission);
}

void ConsentPermissions::setAnswer(const std::string& permission,
                                   std::optional<PermissionResult> answer) {
  if (answer)
    answers_[permission] = *answer;
  else
    answers_.erase(permission);
  save();
}

void ConsentPermissions::openDialog(const std::string& permission) {
  asking_ = permission;
  Scene& scene = engine_.persistentScene();
  Engine::Construction construction(engine_);
  SceneObject& root = ui::fill(scene, nullptr, kDialogName);
  // The dimmed backdrop takes every press, so the game beneath waits.
  root.addComponent<Image>().color = Color::rgba8(0, 0, 0, 170);
  Image& box =
      ui::panel(scene, &root, "ConsentBox", {0, 0}, {980, 520}, Color::rgba8(36, 22, 70, 245));
  TextLabel& title = ui::label(scene, &box.object(), "ConsentTitle", {0, 170}, {900, 80},
                               "Allow notifications?", 56, Color::rgba8(255, 214, 90));
  title.bold = true;
  ui::label(scene, &box.object(), "ConsentText", {0, 40}, {880, 160},
            "Lumora would like to tell you when your free spin is ready\nand bring you news "
            "from the game.",
            34);
  Button& allow = ui::button(scene, &box.object(), kAllowName, {-220, -150}, {360, 110}, "Allow",
                             Color::rgba8(40, 160, 80));
  Button& deny = ui::button(scene, &box.object(), kDenyName, {220, -150}, {360, 110}, "Don't allow",
                            Color::rgba8(120, 110, 140));
  // The handlers capture this, so the object must outlive the buttons.
  allow.onPress.add([this] { answered(true); });
  deny.onPress.add([this] { answered(false); });
  dialog_ = Ref<SceneObject>(root);
}

void ConsentPermissions::answered(bool allowed) {
  if (!dialogOpen()) return;
  PermissionResult result = PermissionResult::Granted;
  // The earlier answer has to be read before it is overwritten below. With nothing kept, a refusal
  // gives Denied; when Denied is already kept, the next one gives DeniedForGood.
  if (!allowed)
    result = answer(asking_) == PermissionResult::Denied ? PermissionResult::DeniedForGood
                                                         : PermissionResult::Denied;
  answers_[asking_] = result;
  save();
  dialog_->destroy();
  dialog_.reset();
  // A callback may call request again. Since the dialog is already closed and the list has been
  // moved out, such a call can open a new dialog and add to waiting_ without disturbing this loop.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& done : waiting) done(result);
}

void ConsentPermissions::load() {
  if (file_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  // Only the first 65536 bytes are parsed, which bounds the work on an oversized file.
  auto json = parseJsonText(text.str().substr(0, 1u << 16), error);
  if (!json || !json->is_object()) {
    engine_.log().error("Cannot read the permission answers " + file_.string() + ": " +
                        (json ? "not an object" : error) + "; the game asks again");
    return;
  }
  // Entries that are not strings or hold an unknown word are skipped, so those permissions count
  // as never answered.
  for (auto it = json->begin(); it != json->end(); ++it)
    if (it->is_string())
      if (auto r = answerFromName(it->get<std::string>())) answers_[it.key()] = *r;
}

void ConsentPermissions::save() const {
  if (file_.empty()) return;
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [name, r] : answers_) doc[name] = answerName(r);
  // The text goes to a neighbouring .tmp file first, so the old answers are not truncated while
  // the new ones are written. The inner block closes the stream before the rename. A failure is
  // only logged, and the answers in memory still hold for this run.
  std::filesystem::path tmp = file_;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << "\n";
    if (!out) {
      engine_.log().error("Cannot write the permission answers to " + tmp.string());
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file_, ec);
  if (ec)
    engine_.log().error("Cannot write the permission answers to " + file_.string() + ": " +
                        ec.message());
}

}  // namespace lumora
