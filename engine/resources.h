#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace lumora {

// Named resources (templates, sprites, sound clips...) registered by path and
// loaded by path. Each kind lives in its own namespace of paths.
class Resources {
 public:
  template <class T>
  void add(std::string path, std::shared_ptr<T> resource) {
    table_[key<T>(path)] = std::move(resource);
  }
  // Empty when nothing of that kind is registered under the path.
  template <class T>
  std::shared_ptr<T> load(std::string_view path) const {
    auto it = table_.find(key<T>(path));
    if (it == table_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }
  template <class T>
  bool has(std::string_view path) const {
    return table_.count(key<T>(path)) != 0;
  }

 private:
  template <class T>
  static std::string key(std::string_view path) {
    return std::string(typeid(T).name()) + '\n' + std::string(path);
  }
  std::unordered_map<std::string, std::any> table_;
};

}  // namespace lumora
