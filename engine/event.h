#pragma once

#include <functional>
#include <vector>

namespace lumora {

// A list of handlers raised together: button presses, toggle changes and the
// callbacks a machine offers to its screen.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using Token = std::size_t;

  Token add(Handler handler) {
    handlers_.push_back({++lastToken_, std::move(handler)});
    return lastToken_;
  }
  void remove(Token token) {
    std::erase_if(handlers_, [token](const Entry& e) { return e.token == token; });
  }
  void removeAll() { handlers_.clear(); }
  bool empty() const { return handlers_.empty(); }
  std::size_t size() const { return handlers_.size(); }

  // Handlers added or removed while raising take effect from the next raise.
  void raise(Args... args) const {
    auto snapshot = handlers_;
    for (const Entry& e : snapshot) e.handler(args...);
  }
  void operator()(Args... args) const { raise(args...); }

 private:
  struct Entry {
    Token token;
    Handler handler;
  };
  std::vector<Entry> handlers_;
  Token lastToken_ = 0;
};

}  // namespace lumora
