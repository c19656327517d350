#pragma once

// A fixture for calling toolkit operations in the test process: the log goes to
// a file of the test's own at a chosen threshold, and standard output is
// captured.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "support/scenario.h"
#include "toolkit/log.h"

namespace qbx {

// Standard input reads from a text for the life of the object: the
// answers to a routine's questions.
class Input {
public:
    explicit Input(const std::string& text) : source(text), previous(std::cin.rdbuf(source.rdbuf())) { std::cin.clear(); }
    ~Input()
    {
        std::cin.rdbuf(previous);
        std::cin.clear();
    }

private:
    std::istringstream source;
    std::streambuf* previous;
};

class ToolkitTest : public testing::Test {
protected:
    void SetUp() override
    {
        scratch = MakeScratchDir();
        logPath = scratch + "records.log";
        Logger::GetInstance()->SetLevel(2);
        Logger::GetInstance()->SetPath(logPath);
        previous = std::cout.rdbuf(captured.rdbuf());
    }
    void TearDown() override
    {
        std::cout.rdbuf(previous);
        Logger::GetInstance()->SetPath("");
        Logger::GetInstance()->SetLevel(2);
        RemoveTree(scratch);
    }

    void SetLogLevel(int level) { Logger::GetInstance()->SetLevel(level); }

    // The records so far, with plain line feeds; then forgets them.
    std::string TakeLog()
    {
        std::string text = FileThere(logPath) ? ReadFile(logPath) : std::string();
        DeleteFileA(logPath.c_str());
        std::string plain;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            plain += text[i];
        }
        return plain;
    }

    // The records so far without the ones that a process search writes for
    // each process it looks at (levels 3 and 4), whose number depends on what
    // Wine runs; then forgets them.
    std::string TakeLogWithoutProcessScan()
    {
        static const char* const perProcess[] = {
            "FindProcByName(): checking PID: ",
            "FindProcByName(): GetModuleFileNameEx() found: ",
            "FindProcByName(): failed on OpenProcess() for PID ",
            "FindProcByName() failed on GetModuleFileNameEx() for PID ",
        };
        std::istringstream lines(TakeLog());
        std::string kept;
        std::string line;
        while (std::getline(lines, line)) {
            bool drop = false;
            for (const char* prefix : perProcess)
                drop = drop || line.rfind(prefix, 0) == 0;
            if (!drop)
                kept += line + "\n";
        }
        return kept;
    }

    // What was printed so far, with plain line feeds; then forgets it.
    std::string TakeOut()
    {
        std::string text = captured.str();
        captured.str("");
        return text;
    }

    std::string scratch;
    std::string logPath;

private:
    std::ostringstream captured;
    std::streambuf* previous = nullptr;
};

} // namespace qbx
