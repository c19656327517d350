#pragma once

// The web address of the product's page, linked in the Desktop page notice.
inline constexpr const char* ProductPageAddress = "http://www.quibex.example/";

// The page that an infection sets as the Desktop background,
// privacy_danger\index.htm in the Windows folder: quarantined and replaced
// by a notice. Always true.
bool RemovePrivacyDanger();
