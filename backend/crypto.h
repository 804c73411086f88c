#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora::backend {

// Argon2id work factors. Tests use the minimum; production the interactive level.
struct PasswordCost {
  unsigned long long opsLimit;
  std::size_t memLimitBytes;
};

PasswordCost interactivePasswordCost();
PasswordCost minimumPasswordCost();

// Random bytes from the operating system's generator, as lower-case hex.
std::string randomHex(std::size_t bytes);
std::string sha256Hex(std::string_view data);
bool constantTimeEqual(std::string_view a, std::string_view b);

std::string hashPassword(std::string_view password, const PasswordCost& cost);
bool verifyPassword(const std::string& hash, std::string_view password);

}  // namespace lumora::backend
