/*
 * Parses a program's argument array against an option table, one option per Next call, and
 * rewrites the caller's array as it goes. Next scans from nextOption: it turns a "/" switch into
 * "-" for a while, cuts off an "=" argument, and asks FindOption, which ranks table rows with
 * MatchLength. An unknown "-abc" may instead become a short option with an attached argument, or a
 * clump that NextClumped hands out one letter at a time. Plain arguments passed over are rotated
 * to the end of argv by MoveFilesBack, which lowers lastArg, so the option found sits at
 * optionIndex and nextOption points just after it. Init must run before Next, and TakeArgs reads
 * from nextOption.
 */
#include "cleaner/front/command_line.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// AttachedArgument and OptionalArgument, and any unknown type, which counts as
// optional.
bool TakesAttachedArgument(int argumentType)
{
    return argumentType != NoArgument && argumentType != SeparateArgument;
}

} // namespace

CommandLineParser::CommandLineParser(int argc, char** argv, const OptionSpec* table, int flags)
{
    // Init's false result is dropped here: without the heap array, MoveFilesBack still works
    // through the fixed 50-entry buffer.
    Init(argc, argv, table, flags);
}

bool CommandLineParser::Init(int newArgc, char** newArgv, const OptionSpec* table, int newFlags)
{
    lastArg = newArgc;
    argc = newArgc;
    argv = newArgv;
    options = table;
    flags = newFlags;
    lastError = ParseSuccess;
    optionIndex = 0;
    optionId = -1;
    optionText = nullptr;
    optionArg = nullptr;
    clump = nullptr;
    // Index 0 holds the program name and is skipped unless ParseProgramName is set.
    nextOption = HasFlags(ParseProgramName) ? 0 : 1;
    // shortOption holds the text "-x" used to look up a single letter; later code changes only its
    // middle byte.
    shortOption[0] = '-';
    shortOption[2] = '\0';

    // A buffer from an earlier Init is released first; 50 arguments or fewer need none.
    shuffleBuffer.reset();
    if (argc > FixedShuffleSize) {
        shuffleBuffer.reset(new (std::nothrow) char*[argc]);
        if (!shuffleBuffer)
            return false;
    }
    return true;
}

bool CommandLineParser::HasFlags(int bits) const
{
    // Every bit must be set: with only one of the two set, HasFlags(FoldCaseShort | FoldCaseLong)
    // is false, and HasFlags(0) is always true.
    return (flags & bits) == bits;
}

char CommandLineParser::NormalizeSwitch(char* arg) const
{
    char first = arg[0];
    // "/u" becomes "-u", while a lone "/" and "/-x" stay as they are; the first byte is returned
    // so callers can restore a plain argument.
    if (!HasFlags(NoSlashSwitch) && arg[0] == '/' && arg[1] != '\0' && arg[1] != '-')
        arg[0] = '-';
    return first;
}

char* CommandLineParser::FindEqualsSign(char* text)
{
    return std::strchr(text, '=');
}

bool CommandLineParser::CharsEqual(char a, char b, int caseFlag) const
{
    if (HasFlags(caseFlag)) {
        // Only the letters A to Z: other bytes depend on the code page.
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
    }
    return a == b;
}

int CommandLineParser::MatchLength(const char* tableText, const char* argText) const
{
    if (tableText == nullptr || argText == nullptr)
        return 0;

    // The case flag follows the form of the table text: "-x" uses FoldCaseShort, "-name" or
    // "--name" FoldCaseLong, and a bare word FoldCaseWord.
    int caseFlag = FoldCaseWord;
    if (tableText[0] == '-')
        caseFlag = (tableText[1] != '\0' && tableText[2] == '\0') ? FoldCaseShort : FoldCaseLong;

    while (*tableText == '-' && *argText == '-') {
        ++tableText;
        ++argText;
    }
    // "-help" is not "--help", nor "--h" "-h".
    if (*tableText == '-' || *argText == '-')
        return 0;

    // Returns -1 for an exact match, the matched length when the argument is a proper prefix, and
    // 0 otherwise: against "--help", "--he" gives 2, "--help" gives -1, and "--helpx" and "--"
    // give 0.
    int equal = 0;
    while (*tableText != '\0') {
        if (*argText == '\0')
            return equal;   // a prefix; none at all counts as no match
        if (!CharsEqual(*tableText, *argText, caseFlag))
            return 0;
        ++equal;
        ++tableText;
        ++argText;
    }
    return *argText == '\0' ? -1 : 0;
}

int CommandLineParser::FindOption(const char* text) const
{
    int best = 0;
    int second = 0;
    int bestRow = -1;
    // Rows are read up to the first negative id, and a null table matches nothing.
    for (int row = 0; options != nullptr && options[row].id >= 0; ++row) {
        int length = MatchLength(options[row].text, text);
        // An exact match wins at once, whatever prefix matches came before it.
        if (length == -1)
            return row;
        // Every prefix match has the argument's own length, so a second prefix match makes second
        // equal best and the result ambiguous.
        if (length > 0 && length >= best) {
            second = best;
            best = length;
            bestRow = row;
        }
    }
    // The negative results double as error codes, which Next stores in lastError.
    if (HasFlags(MatchExactOnly) || bestRow < 0)
        return UnrecognisedOption;
    if (best == second)
        return AmbiguousOption;
    return bestRow;
}

bool CommandLineParser::Next()
{
    // A clump left by an earlier call is served first; with PassUnrecognised unknown letters are
    // skipped, and a clump used up without a hit falls through to the next argument.
    if (clump != nullptr && *clump != '\0') {
        bool handedOut = NextClumped();
        while (!handedOut && HasFlags(PassUnrecognised) && *clump != '\0')
            handedOut = NextClumped();
        if (handedOut || !HasFlags(PassUnrecognised))
            return true;
    }

    clump = nullptr;
    optionIndex = nextOption;
    optionId = -1;
    optionText = nullptr;
    optionArg = nullptr;
    lastError = ParseSuccess;

    int i = optionIndex;
    int row = -1;
    bool stopped = false;
    while (i < lastArg) {
        char* entry = argv[i];
        optionText = entry;
        optionArg = nullptr;
        char first = NormalizeSwitch(entry);

        char* equals = nullptr;
        if (entry[0] == '-') {
            // Only dash-led entries are split, at their first "=", which is overwritten with a
            // terminator: "-l=a=b" looks up "-l" with the argument "a=b".
            equals = FindEqualsSign(entry);
            if (equals != nullptr) {
                *equals = '\0';
                optionArg = equals + 1;
            }
        }

        row = FindOption(entry);

        // An unknown single-dash entry of two or more letters with no "=", such as "-abc", gets
        // two more readings.
        if (row < 0 && equals == nullptr && entry[0] == '-' && entry[1] != '\0' && entry[1] != '-' &&
            entry[2] != '\0') {
            // With ShortOptionArgument, "-lfile" reads as "-l" with the argument "file" when the
            // row for "-l" is not NoArgument or SeparateArgument.
            if (HasFlags(ShortOptionArgument)) {
                shortOption[1] = entry[1];
                int shortRow = FindOption(shortOption);
                if (shortRow >= 0 && TakesAttachedArgument(options[shortRow].argumentType)) {
                    row = shortRow;
                    optionArg = entry + 2;
                    optionText = shortOption;
                }
            }
            // As a clump, the entry is consumed now, the plain arguments before it are moved back,
            // and the recursive call hands out its first letter.
            if (row < 0 && HasFlags(ClumpShortOptions)) {
                clump = entry + 1;
                ++nextOption;
                MoveFilesBack(optionIndex, i - optionIndex);
                return Next();
            }
        }

        if (row >= 0)
            break;
        // Without PassUnrecognised an unknown dash-led entry stops the scan and is reported; with
        // it, the entry is skipped like a plain argument.
        if (!HasFlags(PassUnrecognised) && entry[0] == '-') {
            stopped = true;
            break;
        }
        // A plain argument: given back as it was.
        entry[0] = first;
        if (equals != nullptr)
            *equals = '=';
        ++i;
    }

    // No option is left, so every remaining argument is plain; after the move, lastArg equals
    // optionIndex, where they now begin.
    if (row < 0 && !stopped) {
        MoveFilesBack(optionIndex, i - optionIndex);
        return false;
    }

    // The move below brings the entry at i down to optionIndex, so nextOption, one past it, points
    // just after the option.
    ++nextOption;
    if (row < 0) {
        // optionText keeps the entry as typed, cut at any "=".
        lastError = row;
    } else {
        const OptionSpec& spec = options[row];
        optionId = spec.id;
        // On success optionText becomes the table's own text, so "--he" is reported as "--help".
        optionText = spec.text;
        switch (spec.argumentType) {
        case NoArgument:
            if (optionArg != nullptr)
                lastError = UnexpectedArgument;
            break;
        case SeparateArgument:
            if (optionArg != nullptr && HasFlags(StrictArgumentForm))
                lastError = WrongArgumentForm;
            break;
        case AttachedArgument:
            if (optionArg == nullptr)
                lastError = MissingArgument;
            break;
        default:
            break;
        }
    }

    MoveFilesBack(optionIndex, i - optionIndex);

    // The separate argument is taken only after the move, once nextOption indexes the entry right
    // after the option.
    if (row >= 0 && options[row].argumentType == SeparateArgument && optionArg == nullptr &&
        lastError == ParseSuccess) {
        char** taken = TakeArgs(1);
        if (taken != nullptr)
            optionArg = taken[0];
    }
    return true;
}

bool CommandLineParser::NextClumped()
{
    // The next letter is looked up as "-x", and the clump moves past it.
    shortOption[1] = *clump;
    ++clump;
    optionId = -1;
    optionText = shortOption;
    optionArg = nullptr;
    lastError = ParseSuccess;

    // Letters in a clump stand for themselves: no prefixes, no case folding.
    int savedFlags = flags;
    flags = MatchExactOnly;
    int row = FindOption(shortOption);
    flags = savedFlags;

    if (row < 0) {
        lastError = row;
        return false;
    }
    const OptionSpec& spec = options[row];
    if (spec.argumentType == NoArgument) {
        optionId = spec.id;
        return true;
    }
    // A letter with an attached argument takes the rest of the clump: in "-vlfile", "l" gets
    // "file" and the clump ends.
    if (spec.argumentType == AttachedArgument && *clump != '\0') {
        optionId = spec.id;
        optionArg = clump;
        clump += std::strlen(clump);
        return true;
    }
    // Any other type, or an attached argument with nothing after the letter, reports
    // MissingArgument, returns true and leaves optionId at -1.
    lastError = MissingArgument;
    return true;
}

char** CommandLineParser::TakeArgs(int count)
{
    // Entries beyond lastArg are plain arguments already moved back, so they are never handed out
    // here.
    if (nextOption + count > lastArg) {
        lastError = MissingArgument;
        return nullptr;
    }
    // Each entry is checked before any is taken, and the "/" rewrite is undone, so the check
    // leaves the text as it was.
    if (!HasFlags(PassUnrecognised)) {
        for (int k = 0; k < count; ++k) {
            char* entry = argv[nextOption + k];
            char first = NormalizeSwitch(entry);
            bool looksLikeOption = entry[0] == '-';
            entry[0] = first;
            if (looksLikeOption) {
                // Left in place, so that the next call reads it as an option.
                lastError = ArgumentLooksLikeOption;
                return nullptr;
            }
        }
    }
    // The result points into argv itself, and nextOption moves past the taken entries.
    char** taken = argv + nextOption;
    nextOption += count;
    return taken;
}

// Rotates count entries at start to the end of argv and lowers lastArg by count: with [prog, a, b,
// -x, c], start 1 and count 2, the array becomes [prog, -x, c, a, b] and lastArg drops from 5 to
// 3.
void CommandLineParser::MoveFilesBack(int start, int count)
{
    if (count <= 0)
        return;
    char* fixedBuffer[FixedShuffleSize];
    char** scratch = shuffleBuffer ? shuffleBuffer.get() : fixedBuffer;
    // Without the heap array, more than 50 entries go in steps of at most 50:
    // setting aside the first step and then the rest gives the same order as
    // setting aside all of them at once.
    int step = shuffleBuffer ? count : std::min(count, FixedShuffleSize);
    // Without the heap array, 120 entries go in passes of 50, 50 and 20.
    for (int left = count; left > 0; left -= step) {
        int now = std::min(left, step);
        CopyArgs(scratch, argv + start, now);
        // Everything after the entries set aside moves toward start, including entries moved back
        // earlier, so those stay ahead of the new ones and the given order holds.
        CopyArgs(argv + start, argv + start + now, argc - start - now);
        CopyArgs(argv + argc - now, scratch, now);
    }
    lastArg -= count;
}

void CommandLineParser::CopyArgs(char** destination, char** source, int count)
{
    // One entry after the other from the first: safe while the destination
    // lies before the source.
    for (int k = 0; k < count; ++k)
        destination[k] = source[k];
}
