/*
 * Lists the service manager's services and drivers as ServiceInfo values and searches among them.
 * getServiceList enumerates every entry and fills each one's program path through a separate
 * GetServicePath call. FindService either looks up one service directly by key or display name,
 * or, when neither is given, filters the full list with ServiceMatches. WildcardMatch is a
 * separate matcher for "?" and "*" patterns.
 */
#include "toolkit/service_list.h"

#include <windows.h>

#include <cctype>

#include "toolkit/handles.h"
#include "toolkit/log.h"
#include "toolkit/paths.h"
#include "toolkit/service.h"

std::string ServiceInfo::GetArgs()
{
    // The derived text is cached in args, and the program part's length marks where the arguments
    // start. When ExtractCommandPath gives 10 characters for "C:\svc.exe -k net", args becomes the
    // text from index 11 on, "-k net".
    if (args.empty() && !path.empty()) {
        const std::string::size_type programLength = ExtractCommandPath(path).size();
        // A path no longer than the program part plus one character leaves args empty, so it is
        // worked out again on the next call.
        if (path.size() > programLength + 1)
            args = path.substr(programLength + 1);
    }
    return args;
}

std::vector<ServiceInfo> getServiceList()
{
    std::vector<ServiceInfo> services;
    UniqueServiceHandle manager = GetSCMHandle();
    if (!manager) {
        WriteLog("getServiceList(): Unable to get SCM Handle - " + GetLastErrorText(), 2);
        return services;
    }

    DWORD needed = 0;
    DWORD count = 0;
    DWORD resume = 0;
    // The first call passes no buffer and only learns the size in needed, so ERROR_MORE_DATA is
    // its expected failure.
    if (!EnumServicesStatusExA(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_DRIVER | SERVICE_WIN32,
                               SERVICE_STATE_ALL, nullptr, 0, &needed, &count, &resume, nullptr) &&
        GetLastError() != ERROR_MORE_DATA)
        WriteLog("getServiceList(): EnumServicesStatusEx error - " + GetLastErrorText(), 2);

    // If the first call failed for another reason, needed may still be 0. The buffer is then
    // empty, the second call fails, and fits keeps the loop from running.
    std::vector<BYTE> buffer(needed);
    if (!EnumServicesStatusExA(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_DRIVER | SERVICE_WIN32,
                               SERVICE_STATE_ALL, buffer.empty() ? nullptr : buffer.data(),
                               static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr))
        WriteLog("getServiceList(): EnumServicesStatusEx failed - " + GetLastErrorText(), 2);

    // The entries reported can never exceed what the buffer holds.
    const DWORD fits = static_cast<DWORD>(buffer.size() / sizeof(ENUM_SERVICE_STATUS_PROCESSA));
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA*>(buffer.data());
    for (DWORD i = 0; i < count && i < fits; ++i) {
        // Entries without a key name are skipped.
        if (entries[i].lpServiceName == nullptr || entries[i].lpServiceName[0] == '\0')
            continue;
        ServiceInfo info;
        info.SetName(entries[i].lpServiceName);
        info.SetDisplayName(entries[i].lpDisplayName != nullptr ? entries[i].lpDisplayName : "");
        // Each service is opened again here to read its path, so a service that cannot be opened
        // gets ExtractCommandPath of "".
        info.SetPath(GetServicePath(entries[i].lpServiceName));
        info.SetState(static_cast<int>(entries[i].ServiceStatusProcess.dwCurrentState));
        info.SetPid(static_cast<int>(entries[i].ServiceStatusProcess.dwProcessId));
        services.push_back(info);
    }
    return services;
}

std::vector<ServiceInfo> FindService(ServiceInfo query)
{
    std::string name = query.GetName();
    const std::string displayName = query.GetDisplayName();
    std::vector<ServiceInfo> found;

    // The full scan runs only when neither name is given, and it then compares path, arguments and
    // process id.
    if (name.empty() && displayName.empty()) {
        for (const ServiceInfo& candidate : getServiceList()) {
            if (ServiceMatches(query, candidate))
                found.push_back(candidate);
        }
    }
    // The direct lookup also runs after a scan. The key name comes from the display name when
    // missing, and at most one service is added, with its process id left at -1 and its state at
    // 0.
    if (name.empty())
        name = ServiceKeyName(displayName);
    if (ServiceExists(name)) {
        ServiceInfo info;
        info.SetName(name);
        info.SetDisplayName(ServiceDisplayName(name));
        info.SetPath(GetServicePath(name));
        found.push_back(info);
    }
    return found;
}

bool ServiceMatches(ServiceInfo query, ServiceInfo candidate)
{
    // Both parameters are taken by value, so GetArgs can derive and cache arguments on the copies
    // while the caller's objects stay unchanged.
    const std::string name = query.GetName();
    const std::string displayName = query.GetDisplayName();
    const std::string path = query.GetPath();
    const std::string args = query.GetArgs();
    const int pid = query.GetPid();

    // Any one set field that equals the candidate's counts as a match. The comparisons are exact
    // and case-sensitive.
    if (!name.empty() && name == candidate.GetName())
        return true;
    if (!displayName.empty() && displayName == candidate.GetDisplayName())
        return true;
    if (!path.empty() && path == candidate.GetPath())
        return true;
    // The query's args are derived from its path when unset, so a query by path also matches a
    // candidate that has the same arguments under another program.
    if (!args.empty() && args == candidate.GetArgs())
        return true;
    // -1 marks an unset process id.
    return pid != -1 && pid == candidate.GetPid();
}

int WildcardMatch(const char* pattern, const char* text)
{
    auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };

    // Before the first "*", letters compare without regard to case.
    while (*text != '\0' && *pattern != '*') {
        if (*pattern != '?' && upper(*pattern) != upper(*text))
            return 0;
        ++pattern;
        ++text;
    }

    // From the first "*" on, letters compare exactly; a mismatch retries the
    // last "*" one text character further on.
    const char* retryPattern = nullptr;
    const char* retryText = nullptr;
    // The first loop leaves pattern on a "*" whenever text remains, so the retry pointers are set
    // before any mismatch uses them. With "*.EXE", "A.EXE" matches but "a.exe" does not: after the
    // "*", "E" meets "e", and every retry one character further on fails until the text runs out.
    while (*text != '\0') {
        if (*pattern == '*') {
            // A "*" at the pattern's end matches all the remaining text.
            if (*++pattern == '\0')
                return 1;
            retryPattern = pattern;
            retryText = text + 1;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else {
            pattern = retryPattern;
            text = retryText++;
        }
    }
    // Trailing "*"s match the empty rest. Anything else left over gives 0, such as the "?" of
    // "ab?" tested against "AB".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0' ? 1 : 0;
}
