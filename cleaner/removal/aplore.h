#pragma once

// The BestFriends/Aplore worm: an Explorer.exe in the Windows folder's system32
// or system folder, started by the autostart value "Microsoft RPC Module".
// Only Windows 95 and NT 4.0 are examined.

// True when one of the two files was found and its removal attempted.
bool AploreRemove();
