#include "toolkit/log.h"

#include <windows.h>

#include <iostream>

#include "toolkit/handles.h"

namespace {

// Records are appended; reading the attributes tells a link from a file.
const DWORD kLogAccess = FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES;

// The name itself is opened, never what a reparse point leads to.
UniqueFile OpenLogFile(const std::string& path, DWORD disposition)
{
    return UniqueFile(CreateFileA(path.c_str(), kLogAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

LogFileKind JudgeOpenFile(HANDLE file)
{
    const DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK)
        return LogFileKind::NotAFile;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return LogFileKind::NotAFile;
    return JudgeLogFile(type, info.dwFileAttributes, info.nNumberOfLinks);
}

// Text mode, as the log has always been written: every line feed reaches the
// disk as CR LF. Each record goes to the end of the file as it is now.
bool AppendRecord(HANDLE file, const std::string& record)
{
    std::string bytes;
    bytes.reserve(record.size() + 8);
    for (char c : record + "\n") {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    // With the high part asked for, a log past 4 GB is no failure.
    LONG high = 0;
    SetLastError(NO_ERROR);
    if (SetFilePointer(file, 0, &high, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return false;
    DWORD written = 0;
    return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

} // namespace

LogFileKind JudgeLogFile(unsigned long fileType, unsigned long attributes, unsigned long linkCount)
{
    if (fileType != FILE_TYPE_DISK || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return LogFileKind::NotAFile;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || linkCount != 1)
        return LogFileKind::Link;
    return LogFileKind::Own;
}

std::string EscapeControls(std::string text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            escaped += c;
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else {
            escaped += "\\x";
            escaped += digits[byte >> 4];
            escaped += digits[byte & 0x0F];
        }
    }
    return escaped;
}

std::string RecordText(std::string message)
{
    const std::string::size_type begin = message.find_first_not_of("\r\n");
    if (begin == std::string::npos)
        return message;
    const std::string::size_type end = message.find_last_not_of("\r\n") + 1;
    return message.substr(0, begin) + EscapeControls(message.substr(begin, end - begin)) + message.substr(end);
}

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
    replaceLinks = false;
    unwritableReported = false;
}
void Logger::SetDefaultPath(std::string newPath)
{
    SetPath(std::move(newPath));
    replaceLinks = true;
}
std::string Logger::GetPath() const { return path; }
void Logger::AddLine(std::string line) { pendingLines.push_back(std::move(line)); }
bool Logger::IsReady() const { return true; }

bool Logger::Flush()
{
    // Opened and closed per record, so that each record is on disk before the
    // run's next step. A file that cannot be written loses its records, and
    // logging never stops a run, but the user is told once that the run
    // leaves no record; every later record tries the file again.
    //
    // The file is judged by the handle that is written through: a link put in
    // its place after the judgement can never receive a record. A hard link
    // at the log's name would add the run's records, with the data that an
    // infection wrote into the registry, to whatever file it names (the hosts
    // file, the worm's own program); only the name goes, never that file.
    std::string note;
    UniqueFile file = OpenLogFile(path, OPEN_ALWAYS);
    if (file.is_valid()) {
        const LogFileKind kind = JudgeOpenFile(file.get());
        if (kind != LogFileKind::Own)
            file.reset();
        if (kind == LogFileKind::Link && replaceLinks && DeleteFileA(path.c_str())) {
            // A new name in between is never opened: the log must be new.
            file = OpenLogFile(path, CREATE_NEW);
            if (file.is_valid() && JudgeOpenFile(file.get()) != LogFileKind::Own)
                file.reset();
            note = "Logger::Flush(): " + path + " was a link to another file: removed the link and started a new log";
        }
    }
    bool written = file.is_valid();
    if (written && !note.empty() && level >= 2)
        written = AppendRecord(file.get(), RecordText(note));
    for (const std::string& line : pendingLines)
        written = written && AppendRecord(file.get(), RecordText(line));
    file.reset();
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
