#pragma once

#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>

namespace lumora {

// Something the engine frees on its own schedule (objects, components).
// References to it are Refs, which test as absent once it is freed.
class Handled {
 public:
  Handled() = default;
  Handled(const Handled&) = delete;
  Handled& operator=(const Handled&) = delete;
  virtual ~Handled() = default;

  std::weak_ptr<const char> lifeToken() const { return token_; }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

// A non-owning handle to an engine object or component. Never dangles: once
// the target is freed, the Ref is empty.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : ptr_(target) {
    if (target) token_ = static_cast<const Handled*>(target)->lifeToken();
  }
  Ref(T& target) : Ref(&target) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const { return token_.expired() ? nullptr : ptr_; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* p = get();
    assert(p && "use of an absent reference");
    return p;
  }
  T& operator*() const { return *operator->(); }

  // A reference to the same target seen as U, empty when it is not a U.
  template <class U>
  Ref<U> as() const {
    return Ref<U>(dynamic_cast<U*>(get()));
  }

  void reset() {
    ptr_ = nullptr;
    token_.reset();
  }

  // Identity compares the target even after it is freed, so a freed object
  // can still be found and removed from a map keyed by its Ref.
  friend bool operator==(const Ref& a, const Ref& b) { return a.ptr_ == b.ptr_; }
  friend bool operator<(const Ref& a, const Ref& b) { return std::less<T*>()(a.ptr_, b.ptr_); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }
  const T* identity() const { return ptr_; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<const char> token_;
};

}  // namespace lumora

template <class T>
struct std::hash<lumora::Ref<T>> {
  std::size_t operator()(const lumora::Ref<T>& r) const noexcept {
    return std::hash<const T*>()(r.identity());
  }
};
