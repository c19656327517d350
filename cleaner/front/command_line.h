#pragma once

#include <memory>

// One row of an option table. A table ends at its first row with a negative id.
struct OptionSpec {
    int id;
    const char* text;   // with its dashes: "-x", "--name", "-name" or a bare word
    int argumentType;
};

// Argument types of an option row; any other value is taken as OptionalArgument.
enum ArgumentType {
    NoArgument = 0,
    SeparateArgument = 1,   // required: attached after "=", else the next argument
    AttachedArgument = 2,   // required, and only attached
    OptionalArgument = 3,   // may be attached
};

// Parser flags, combined with "|".
enum ParserFlags {
    MatchExactOnly = 0x1,
    NoSlashSwitch = 0x2,
    ShortOptionArgument = 0x4,
    ClumpShortOptions = 0x8,
    ParseProgramName = 0x10,
    PassUnrecognised = 0x20,
    StrictArgumentForm = 0x40,
    FoldCaseShort = 0x100,
    FoldCaseLong = 0x200,
    FoldCaseWord = 0x400,
};

// What LastError reports after Next returned true.
enum ParseError {
    ParseSuccess = 0,
    UnrecognisedOption = -1,
    AmbiguousOption = -2,
    UnexpectedArgument = -3,
    WrongArgumentForm = -4,
    MissingArgument = -5,
    ArgumentLooksLikeOption = -6,
};

// Walks a program's arguments and hands back one option at a time. It works on
// the caller's array in place: arguments that are not options are moved behind
// the options, in their given order, starting at LastArg() once Next has
// returned false; a recognised "/" switch keeps its "-" and an "=" its
// terminator. Problems are reported through LastError, never printed.
class CommandLineParser {
public:
    CommandLineParser(int argc, char** argv, const OptionSpec* table, int flags);
    ~CommandLineParser() = default;
    CommandLineParser(const CommandLineParser&) = delete;
    CommandLineParser& operator=(const CommandLineParser&) = delete;

    // False only when more than 50 arguments need scratch space that cannot be
    // allocated; the parser then still works, in steps of 50.
    bool Init(int argc, char** argv, const OptionSpec* table, int flags);

    // True when an option, or an option error, is available.
    bool Next();

    int OptionId() const { return optionId; }
    const char* OptionText() const { return optionText; }
    char* OptionArg() const { return optionArg; }
    int LastError() const { return lastError; }
    // Where the arguments that are not options begin.
    int LastArg() const { return lastArg; }

    // The next count arguments, as a part of the array, or none.
    char** TakeArgs(int count);
    bool HasFlags(int bits) const;

private:
    // Scratch space for reordering without allocating.
    static constexpr int FixedShuffleSize = 50;

    bool NextClumped();
    void MoveFilesBack(int start, int count);
    int FindOption(const char* text) const;
    int MatchLength(const char* tableText, const char* argText) const;
    bool CharsEqual(char a, char b, int caseFlag) const;
    char NormalizeSwitch(char* arg) const;
    static char* FindEqualsSign(char* text);
    static void CopyArgs(char** destination, char** source, int count);

    const OptionSpec* options = nullptr;
    int flags = 0;
    int optionIndex = 0;
    int optionId = -1;
    int nextOption = 1;
    int lastArg = 0;
    int argc = 0;
    char** argv = nullptr;
    const char* optionText = nullptr;
    char* optionArg = nullptr;
    char* clump = nullptr;
    char shortOption[3] = {'-', '\0', '\0'};
    int lastError = 0;
    std::unique_ptr<char*[]> shuffleBuffer;
};
