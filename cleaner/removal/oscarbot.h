#pragma once

// The Oscarbot worm: its programs, its autostart values, and the Windows
// settings it changes. True when anything of the worm was found.
bool OscarbotRemove();
