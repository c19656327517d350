#pragma once

#include <string>

// Single files: existence, deletion and the quarantine folder on the Desktop.
// Deletions and moves that Windows refuses now (a file in use) are handed to
// Windows for the next restart.

bool FileExists(std::string path);
bool SetFileNormal(std::string path);
bool IsDirectory(std::string path);
bool del(std::string path, bool verbose);
bool quarantine(std::string path, bool verbose);
bool FileExistsInDirs(const std::string files[], int fileCount, const std::string dirs[], int dirCount);
bool AppendFile(std::string src, std::string dst);

// The quarantine folder, without a trailing "\".
std::string QuarantineFolder();

// The file-name part of a quarantine name: the characters a Windows file name
// cannot hold become "_", so the target never leaves the quarantine folder.
std::string QuarantineSafeName(const std::string& fileName);

// One file that an operation was told about by full path or bare file name.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void SetPath(std::string p);
    bool LocateInSystemDirs();
    bool Exists() const;
    bool CheckExists() const;
    void Clear();

    std::string GetPath() const;
    std::string GetName() const;
    std::string GetDirectory() const;
    std::string GetMD5() const;
    std::string GetExtension() const;
    int GetTag() const;
    void ResetTag();

    bool Quarantine();
    bool Delete();
    void ComputeMD5();

private:
    bool IsWindowsShell() const;

    std::string path;
    std::string name;
    std::string directory;
    int tag = 0;
    std::string md5;
    std::string extension;
    bool exists = false;
};

// Appends the file's MD5 as 32 lower-case hex digits to hexOut.
bool FileMD5(std::string path, std::string& hexOut);
