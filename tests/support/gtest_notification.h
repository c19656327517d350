#pragma once

// GoogleTest's Notification on Windows events. GoogleTest builds its own on
// std::mutex and std::condition_variable, which the win32 thread flavour of
// mingw-w64 (the program's compiler, which also builds the tests) lacks; with
// GTEST_HAS_NOTIFICATION_ set it takes this one, included ahead of its headers.

#include <windows.h>

#include "toolkit/handles.h"

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : event(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { SetEvent(event.get()); }
    void WaitForNotification() { WaitForSingleObject(event.get(), INFINITE); }

private:
    UniqueHandle event;
};

} // namespace internal
} // namespace testing
