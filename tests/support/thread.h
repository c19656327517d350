#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "toolkit/handles.h"

namespace qbx {

// A second thread of a test, made with CreateThread: the tests are built with
// the program's compiler, the win32 thread flavour of mingw-w64, whose
// standard library has no std::thread. Joins when it goes out of scope.
class Thread {
public:
    explicit Thread(std::function<void()> body) : body(std::move(body))
    {
        handle.reset(CreateThread(nullptr, 0, &Thread::Start, this, 0, nullptr));
        if (!handle.is_valid())
            ADD_FAILURE() << "CreateThread failed: " << GetLastError();
    }
    ~Thread() { Join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Join()
    {
        if (handle.is_valid())
            WaitForSingleObject(handle.get(), INFINITE);
        handle.reset();
    }

private:
    static DWORD WINAPI Start(void* self)
    {
        static_cast<Thread*>(self)->body();
        return 0;
    }

    std::function<void()> body;
    UniqueHandle handle;
};

} // namespace qbx
