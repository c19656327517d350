#pragma once

// Puts the machine back after every test, so that the tests of one program
// can run one after the other in one prefix although they change machine-wide
// state: files on drive C:, the autostart keys and the rest of the software
// settings, services, running programs and the scheduled moves.
//
// The state when the first test starts is the reference. After each test,
// what is new goes (programs, services, files, folders, keys and values),
// what was changed or removed is put back where that can be done, and the
// machine is compared with the reference again. A test after which the
// machine differs fails and names the differences, so that no later test
// depends on what an earlier one left behind.

#include <gtest/gtest.h>

namespace qbx {

// Registers the listener; test_main does so when QUIBEX_RESTORE_MACHINE=1.
void InstallMachineRestore(testing::TestEventListeners& listeners);

} // namespace qbx
