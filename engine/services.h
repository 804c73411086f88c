#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace lumora {

// What the game asks of the platform (web requests, links, secure storage,
// the social service …) is an interface deriving from Service. The program
// installs the desktop or headless form, tests install scripted ones.
class Service {
 public:
  virtual ~Service() = default;
};

// The installed platform services, one per interface type.
class Services {
 public:
  // Installs (or replaces) the service that answers for Interface.
  template <class Interface, class Impl>
  Impl& install(std::unique_ptr<Impl> service) {
    static_assert(std::is_base_of_v<Interface, Impl> && std::is_base_of_v<Service, Interface>);
    Impl& ref = *service;
    byType_[std::type_index(typeid(Interface))] = std::move(service);
    return ref;
  }
  // The service installed for Interface, or null when there is none.
  template <class Interface>
  Interface* find() const {
    auto it = byType_.find(std::type_index(typeid(Interface)));
    return it == byType_.end() ? nullptr : static_cast<Interface*>(it->second.get());
  }
  template <class Interface>
  void remove() {
    byType_.erase(std::type_index(typeid(Interface)));
  }

 private:
  std::unordered_map<std::type_index, std::unique_ptr<Service>> byType_;
};

}  // namespace lumora
