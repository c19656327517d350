#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <type_traits>

// One owner for every kind of Windows handle, so that no return path leaks
// one. Each kind is the owner template over the function that closes it and
// the value that means "no handle": the two differ from kind to kind, and
// even among kernel handles (CreateFile and FindFirstFile fail with
// INVALID_HANDLE_VALUE, OpenProcess and the token calls with null; for a
// process handle INVALID_HANDLE_VALUE is the pseudo-handle of the process
// itself, which must never be closed).
template <typename Pointer, auto Close, std::intptr_t InvalidValue = 0>
class UniqueAny {
public:
    static Pointer invalid()
    {
        if constexpr (std::is_pointer_v<Pointer>)
            return reinterpret_cast<Pointer>(InvalidValue);
        else
            return static_cast<Pointer>(InvalidValue);
    }

    UniqueAny() = default;
    explicit UniqueAny(Pointer value) : handle(value) {}
    ~UniqueAny() { reset(); }
    UniqueAny(UniqueAny&& other) noexcept : handle(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;

    Pointer get() const { return handle; }
    bool is_valid() const { return handle != invalid(); }
    explicit operator bool() const { return is_valid(); }

    // Hands the handle over to the caller, who closes it from now on.
    Pointer release()
    {
        Pointer value = handle;
        handle = invalid();
        return value;
    }
    // Closes what it held and takes value in its place.
    void reset(Pointer value = invalid())
    {
        if (is_valid())
            Close(handle);
        handle = value;
    }
    // For a Windows call that returns its handle through a parameter: closes
    // what it held first, so that nothing leaks when the owner is reused.
    Pointer* put()
    {
        reset();
        return &handle;
    }

private:
    Pointer handle = invalid();
};

namespace handles_detail {

inline void ReleaseCryptProvider(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }

} // namespace handles_detail

// A kernel object (process, thread, token, pipe end): null when there is none.
using UniqueHandle = UniqueAny<HANDLE, CloseHandle>;
// A handle from CreateFileA: INVALID_HANDLE_VALUE when there is none.
using UniqueFile = UniqueAny<HANDLE, CloseHandle, -1>;
// A search from FindFirstFileA.
using UniqueFind = UniqueAny<HANDLE, FindClose, -1>;
using UniqueRegKey = UniqueAny<HKEY, RegCloseKey>;
// The service manager or one service.
using UniqueServiceHandle = UniqueAny<SC_HANDLE, CloseServiceHandle>;
using UniqueCryptProvider = UniqueAny<HCRYPTPROV, handles_detail::ReleaseCryptProvider>;
using UniqueCryptHash = UniqueAny<HCRYPTHASH, CryptDestroyHash>;
// Memory from LocalAlloc.
using UniqueLocalMemory = UniqueAny<HLOCAL, LocalFree>;
// A library loaded by name.
using UniqueLibrary = UniqueAny<HMODULE, FreeLibrary>;
