#pragma once

#include <string>

// Key names of services that known infections install. The winsck/wgav
// removal stops, disables and deletes every one of them that exists.
extern const std::string ServiceSignatures[];
extern const int ServiceSignatureCount;
