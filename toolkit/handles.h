#pragma once

#include <windows.h>

// Small owners for Windows handles, so that no return path leaks one.

class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE h) : handle(h) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(ScopedHandle&& other) noexcept : handle(other.Release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE Get() const { return handle; }
    bool Valid() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    HANDLE Release()
    {
        HANDLE h = handle;
        handle = nullptr;
        return h;
    }
    void Reset(HANDLE h = nullptr)
    {
        if (Valid())
            CloseHandle(handle);
        handle = h;
    }

private:
    HANDLE handle = nullptr;
};

class ScopedRegKey {
public:
    ScopedRegKey() = default;
    ~ScopedRegKey()
    {
        if (key != nullptr)
            RegCloseKey(key);
    }
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;

    HKEY Get() const { return key; }
    HKEY* Out() { return &key; }

private:
    HKEY key = nullptr;
};

class ScopedFind {
public:
    explicit ScopedFind(HANDLE h) : handle(h) {}
    ~ScopedFind()
    {
        if (handle != INVALID_HANDLE_VALUE)
            FindClose(handle);
    }
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;

    HANDLE Get() const { return handle; }
    bool Valid() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

// Owns one service-manager or service handle.
class ScopedServiceHandle {
public:
    explicit ScopedServiceHandle(SC_HANDLE h = nullptr) : handle(h) {}
    ~ScopedServiceHandle()
    {
        if (handle != nullptr)
            CloseServiceHandle(handle);
    }
    ScopedServiceHandle(const ScopedServiceHandle&) = delete;
    ScopedServiceHandle& operator=(const ScopedServiceHandle&) = delete;

    SC_HANDLE Get() const { return handle; }

private:
    SC_HANDLE handle;
};

// Owns one library loaded by name.
class ScopedLibrary {
public:
    explicit ScopedLibrary(const char* name) : module(LoadLibraryA(name)) {}
    ~ScopedLibrary()
    {
        if (module != nullptr)
            FreeLibrary(module);
    }
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;

    HMODULE Get() const { return module; }

private:
    HMODULE module;
};
