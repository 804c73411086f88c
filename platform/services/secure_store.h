#pragma once

#include <string>

#include "engine/services.h"

namespace lumora {

// Small secrets (a remembered password) kept protected and readable by this
// user alone; never the preference store. Values are never logged.
class SecureStore : public Service {
 public:
  // The value stored under name, or empty when there is none.
  virtual std::string get(const std::string& name) const = 0;
  virtual bool has(const std::string& name) const = 0;
  // False, with an error in the log, when the value could not be kept.
  virtual bool set(const std::string& name, const std::string& value) = 0;
  virtual bool remove(const std::string& name) = 0;
};

}  // namespace lumora
