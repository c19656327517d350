#pragma once

#include <string>

// Names of autostart values that known infections create. Each is looked up,
// as written, under every autostart key in HKLM and HKCU.
constexpr int RunValueSignatureCount = 1322;
extern const std::string RunValueSignatures[];
