#pragma once

// Puts the machine back after every test, so that tests can run one after the
// other in one prefix although they change machine-wide state: files on drive
// C:, the autostart keys and the rest of the software settings, services,
// running programs and the scheduled moves.
//
// The state when the program's first test starts is the reference. After each
// test, what is new goes (programs, services, files, folders, keys and
// values), what was changed or removed is put back where that can be done,
// and the machine is compared with the reference again.
//
// With failOnChange (the tests of one program run one after the other), a
// test after which the machine differs fails and names the differences, so
// that no later test depends on what an earlier one left behind. Without it
// (one test per program, in a prefix that later programs take over), the
// program leaves the file machine-changed in C:\qbx\ instead and the runner
// throws the prefix away. A program that a test ended (Wine's own, say)
// cannot be started again as it was: that leaves the file either way.
//
// C:\qbx\ is not part of the machine: the runner keeps the programs under
// test there.

#include <gtest/gtest.h>

namespace qbx {

// Registers the listener; test_main does so when QUIBEX_RESTORE_MACHINE is 1
// (fail on a change) or mark.
void InstallMachineRestore(testing::TestEventListeners& listeners, bool failOnChange);

} // namespace qbx
