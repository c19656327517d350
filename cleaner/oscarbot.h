#pragma once

// The Oscarbot worm: its programs, its autostart values, and the Windows
// settings it changes. True when any piece of it was found.
bool OscarbotRemove();
