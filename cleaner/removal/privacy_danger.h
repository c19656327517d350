#pragma once

// The page that an infection sets as the Desktop background,
// privacy_danger\index.htm in the Windows folder: quarantined and replaced
// by a notice. Always true.
bool RemovePrivacyDanger();
