#include "toolkit/log.h"

#include <windows.h>

#include <fstream>
#include <iostream>

#include "toolkit/handles.h"

Logger* Logger::GetInstance()
{
    static Logger instance;
    return &instance;
}

void Logger::SetLevel(int newLevel) { level = newLevel; }
int Logger::GetLevel() const { return level; }
void Logger::SetPath(std::string newPath)
{
    path = std::move(newPath);
    unwritableReported = false;
}
std::string Logger::GetPath() const { return path; }
void Logger::AddLine(std::string line) { pendingLines.push_back(std::move(line)); }
bool Logger::IsReady() const { return true; }

bool Logger::Flush()
{
    // Opened and closed per record, so that each record is on disk before the
    // run's next step. Text mode turns every line feed into CR LF. A file that
    // cannot be written loses its records, and logging never stops a run, but
    // the user is told once that the run leaves no record; every later record
    // tries the file again.
    std::ofstream out(path, std::ios::out | std::ios::app);
    bool written = out.is_open();
    for (const std::string& line : pendingLines) {
        out << line << '\n';
        out.flush();
    }
    written = written && out.good();
    out.close();
    pendingLines.clear();
    if (!written && !unwritableReported) {
        unwritableReported = true;
        std::cout << "Unable to write the log file " << path << std::endl;
    }
    return true;
}

void WriteLog(std::string message, int level)
{
    Logger* logger = Logger::GetInstance();
    if (logger == nullptr || logger->GetPath().empty() || logger->GetLevel() < level)
        return;
    // Opening the log file sets the last error (183 when the file is there),
    // and callers often log a failure first and then take its error text.
    const DWORD callersError = GetLastError();
    logger->AddLine(std::move(message));
    logger->Flush();
    SetLastError(callersError);
}

std::string GetErrorText(unsigned long code)
{
    UniqueLocalMemory buffer;
    // No arguments are passed: a text with an insert ("%1 is not a valid Win32
    // application.") is taken as it stands, never read against arguments.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<LPSTR>(buffer.put()), 0, nullptr);
    std::string text;
    if (length != 0 && buffer)
        text.assign(static_cast<const char*>(buffer.get()), length);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.erase(text.size() - 2);
    return text;
}

std::string GetLastErrorText()
{
    return GetErrorText(GetLastError());
}

void LogLastError(int level)
{
    WriteLog(GetLastErrorText(), level);
}
