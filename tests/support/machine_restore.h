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
// With putBack (the tests of one program run one after the other), a test
// after which the machine differs fails and names the differences, so that no
// later test depends on what an earlier one left behind. Without it (one test
// per program, in a fresh copy of the template that goes with the program),
// nothing is put back: only Windows' own things are checked.
//
// Before anything is put back, Windows' own things are checked, in both
// modes: what the first test found in the Windows folder, the Program Files
// folders and the root of the drive (by content), the processes (by id and
// image), the services (running or stopped, and their configuration) and the
// registry (HKLM\SOFTWARE, HKLM\SYSTEM, every hive of HKEY_USERS). Each one
// gone or changed fails the test with a line of its own, unless the test
// declared that change first with one of the calls below.
//
// C:\qbx\ is not part of the machine: the runner keeps the programs under
// test there.

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace qbx {

// Registers the listener; test_main does so when QUIBEX_RESTORE_MACHINE is 1
// (put back, and fail on a difference) or check (Windows' own things only).
void InstallMachineRestore(testing::TestEventListeners& listeners, bool putBack);

// Registers the listener that fails a test which leaves its thread
// impersonating or a privilege of the process enabled that was off when it
// started, and puts both back; test_main always does so.
void InstallTestProcessCheck(testing::TestEventListeners& listeners);

// A test that changes one of Windows' own things on purpose declares it,
// before or after the change; the declarations last until the test ends.
// A folder covers everything in it.
void DeclareFileChange(const std::string& path);
// The key, its values and everything below it.
void DeclareRegistryChange(HKEY root, const std::string& key);
void DeclareRegistryValueChange(HKEY root, const std::string& key, const std::string& value);
// Its state (started, stopped) and its configuration.
void DeclareServiceChange(const std::string& name);
// A process that ends: its image's full path or file name.
void DeclareProcessChange(const std::string& image);

} // namespace qbx
