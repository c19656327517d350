/*
 * Tests CommandLineParser, which walks an argument array against a table of OptionSpec rows and
 * reports each option through Next, LastError, OptionId, OptionText and OptionArg. The parser
 * rewrites the caller's array in place. It moves plain arguments behind the options, turns a
 * leading slash into a dash and cuts an attached argument off at '=', and LastArg then gives the
 * index of the first plain argument. Most cases are tables of whole runs compared step by step. A
 * replaced nothrow operator new[] lets tests observe, and make fail, the extra array the parser
 * allocates for more than 50 arguments.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "cleaner/front/command_line.h"
#include "cleaner/front/options.h"

// The parser's heap array is its only array allocation. This replacement lets
// a test count those allocations and make them fail, as a machine short of
// memory would.
namespace {
// Set only around a parser's construction or Init, so no other array allocation fails.
bool failArrayAllocations = false;
// Counts every call, failed ones included. CheckMany resets it before each construction.
int arrayAllocations = 0;
} // namespace

// Replaces the global nothrow array new for the whole test program. When not told to fail, it
// forwards to the throwing form and turns any exception into a null result, as the nothrow form
// must.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++arrayAllocations;
    if (failArrayAllocations)
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// A table that exercises every argument type and form of option text.
const OptionSpec FlagTable[] = {
    {10, "-a", NoArgument},
    {11, "-b", NoArgument},
    {12, "-c", AttachedArgument},
    {13, "-d", OptionalArgument},
    {14, "-f", SeparateArgument},
    {15, "-{", NoArgument},
    {20, "--verbose", NoArgument},
    {21, "--version", NoArgument},
    {22, "--output", SeparateArgument},
    {23, "--level", AttachedArgument},
    {24, "--color", OptionalArgument},
    {25, "--mode", 7},
    {30, "-name", NoArgument},
    {40, "go", NoArgument},
    {-1, nullptr, NoArgument},
    {50, "--after-the-end", NoArgument},
};

// One result of Next as text: error, id, option text and argument ("-" for none).
std::string Step(int error, int id, const char* text, const char* arg = nullptr)
{
    // Brackets keep an empty argument, shown as [], apart from no argument at all, shown as -.
    return std::to_string(error) + " " + std::to_string(id) + " " + (text != nullptr ? text : "(none)") + " " +
           (arg != nullptr ? std::string("[") + arg + "]" : std::string("-"));
}

// The caller's array: modifiable copies of the texts, as a program gets them.
class ArgArray {
public:
    // Copies each text into a buffer the test owns, because the parser writes into the texts.
    explicit ArgArray(const std::vector<std::string>& texts)
    {
        for (const std::string& text : texts)
            storage.emplace_back(text.begin(), text.end());
        // Pointers are taken only after the terminator is appended, because push_back may
        // reallocate a buffer.
        for (std::vector<char>& text : storage) {
            text.push_back('\0');
            pointers.push_back(text.data());
        }
    }
    int Count() const { return static_cast<int>(pointers.size()); }
    // The parser permutes this pointer array, not storage, so Texts shows the parser's order.
    char** Get() { return pointers.data(); }
    // The array's entries as their texts read now, in their current order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const char* p : pointers)
            texts.emplace_back(p);
        return texts;
    }

private:
    // One terminated character buffer per argument, in the original order.
    std::vector<std::vector<char>> storage;
    // The array handed to the parser. Its entries point into storage and end in the order the
    // parser leaves them.
    std::vector<char*> pointers;
};

struct Outcome {
    std::vector<std::string> steps;
    std::vector<std::string> array;
    // The index of the first plain argument after the run, or the argument count when there is
    // none.
    int lastArg = 0;
};

// Runs a parser over a fresh array until Next returns false, recording each step, then the
// rewritten array and LastArg.
Outcome Parse(const std::vector<std::string>& args, const OptionSpec* table, int flags)
{
    ArgArray argv(args);
    CommandLineParser parser(argv.Count(), argv.Get(), table, flags);
    Outcome outcome;
    // The guard caps the run at 1000 steps, so a parser that never returns false fails the
    // comparison instead of hanging.
    for (int guard = 0; guard < 1000 && parser.Next(); ++guard)
        outcome.steps.push_back(Step(parser.LastError(), parser.OptionId(), parser.OptionText(), parser.OptionArg()));
    outcome.array = argv.Texts();
    outcome.lastArg = parser.LastArg();
    return outcome;
}

struct Case {
    const char* what;
    const OptionSpec* table;
    int flags;
    std::vector<std::string> args;      // the whole array, program name first
    std::vector<std::string> steps;     // every result of Next before it returns false
    std::vector<std::string> array;     // the array afterwards
    int lastArg;
};

// SCOPED_TRACE attaches the case's description to any failure from the three comparisons.
void Check(const Case& c)
{
    SCOPED_TRACE(c.what);
    Outcome outcome = Parse(c.args, c.table, c.flags);
    EXPECT_EQ(outcome.steps, c.steps);
    EXPECT_EQ(outcome.array, c.array);
    EXPECT_EQ(outcome.lastArg, c.lastArg);
}

// Error codes seen here: -1 for an unknown option, -3 for an argument given to a switch, -5 for a
// missing argument and -6 when an option follows where an argument was wanted. The option is still
// reported with the error.
TEST(CommandLineParser, TheRunsTableWithoutFlags)
{
    // The program's own table, whose rows RowsOfTheRun checks below.
    const OptionSpec* t = OptionTable;
    // In {"Quibex.exe", "x", "-u", "y", "-n"} the two options come back in order, x and y move
    // behind them, and LastArg is 3, the new index of x. Index 0 is never parsed, even when it
    // looks like an option.
    const Case cases[] = {
        {"no arguments", t, 0, {"Quibex.exe"}, {}, {"Quibex.exe"}, 1},
        {"the program name is skipped", t, 0, {"-u"}, {}, {"-u"}, 1},
        {"plain arguments go behind the options in their order", t, 0,
         {"Quibex.exe", "x", "-u", "y", "-n"},
         {Step(0, 1, "-u"), Step(0, 1, "-n")},
         {"Quibex.exe", "-u", "-n", "x", "y"}, 3},
        {"several plain arguments between options", t, 0,
         {"Quibex.exe", "a", "-u", "b", "c", "-n", "d"},
         {Step(0, 1, "-u"), Step(0, 1, "-n")},
         {"Quibex.exe", "-u", "-n", "a", "b", "c", "d"}, 3},
        {"only plain arguments", t, 0, {"Quibex.exe", "C:\\a.log", "x"}, {}, {"Quibex.exe", "C:\\a.log", "x"}, 1},
        {"every row by its own text", t, 0,
         {"Quibex.exe", "-n", "-s", "-v", "-p", "-u", "-h", "-?", "--help"},
         {Step(0, 1, "-n"), Step(0, 1, "-s"), Step(0, 3, "-v"), Step(0, 1, "-p"), Step(0, 1, "-u"), Step(0, 0, "-h"),
          Step(0, 0, "-?"), Step(0, 0, "--help")},
         {"Quibex.exe", "-n", "-s", "-v", "-p", "-u", "-h", "-?", "--help"}, 9},
        {"a slash switch reports the row's text and keeps its dash", t, 0,
         {"Quibex.exe", "/u", "/?"}, {Step(0, 1, "-u"), Step(0, 0, "-?")}, {"Quibex.exe", "-u", "-?"}, 3},
        {"slash dash is a plain argument", t, 0, {"Quibex.exe", "/-u"}, {}, {"Quibex.exe", "/-u"}, 1},
        {"a lone slash is a plain argument", t, 0, {"Quibex.exe", "/"}, {}, {"Quibex.exe", "/"}, 1},
        {"prefixes of --help", t, 0,
         {"Quibex.exe", "--h", "--he", "--hel"},
         {Step(0, 0, "--help"), Step(0, 0, "--help"), Step(0, 0, "--help")},
         {"Quibex.exe", "--h", "--he", "--hel"}, 4},
        {"--helpx", t, 0, {"Quibex.exe", "--helpx"}, {Step(-1, -1, "--helpx")}, {"Quibex.exe", "--helpx"}, 2},
        {"--x", t, 0, {"Quibex.exe", "--x"}, {Step(-1, -1, "--x")}, {"Quibex.exe", "--x"}, 2},
        {"-help has one dash too few", t, 0, {"Quibex.exe", "-help"}, {Step(-1, -1, "-help")}, {"Quibex.exe", "-help"}, 2},
        {"a short option is no prefix of itself twice", t, 0, {"Quibex.exe", "-uu"}, {Step(-1, -1, "-uu")},
         {"Quibex.exe", "-uu"}, 2},
        {"case counts", t, 0, {"Quibex.exe", "-H"}, {Step(-1, -1, "-H")}, {"Quibex.exe", "-H"}, 2},
        {"a lone dash", t, 0, {"Quibex.exe", "-"}, {Step(-1, -1, "-")}, {"Quibex.exe", "-"}, 2},
        {"a lone double dash", t, 0, {"Quibex.exe", "--"}, {Step(-1, -1, "--")}, {"Quibex.exe", "--"}, 2},
        {"the log path after =", t, 0,
         {"Quibex.exe", "-l=C:\\a.log", "next"},
         {Step(0, 2, "-l", "C:\\a.log")},
         {"Quibex.exe", "-l", "next"}, 2},
        {"only the first = splits", t, 0,
         {"Quibex.exe", "-l=a=b"}, {Step(0, 2, "-l", "a=b")}, {"Quibex.exe", "-l"}, 2},
        {"an empty argument after =", t, 0, {"Quibex.exe", "-l="}, {Step(0, 2, "-l", "")}, {"Quibex.exe", "-l"}, 2},
        {"the log path as the next argument", t, 0,
         {"Quibex.exe", "-l", "C:\\a.log", "x"},
         {Step(0, 2, "-l", "C:\\a.log")},
         {"Quibex.exe", "-l", "C:\\a.log", "x"}, 3},
        {"a slash switch with its argument", t, 0,
         {"Quibex.exe", "/l", "C:\\x"}, {Step(0, 2, "-l", "C:\\x")}, {"Quibex.exe", "-l", "C:\\x"}, 3},
        {"-l last", t, 0, {"Quibex.exe", "-l"}, {Step(-5, 2, "-l")}, {"Quibex.exe", "-l"}, 2},
        {"a plain argument before -l is no longer after it", t, 0,
         {"Quibex.exe", "x", "-l"}, {Step(-5, 2, "-l")}, {"Quibex.exe", "-l", "x"}, 2},
        {"-l followed by an option", t, 0,
         {"Quibex.exe", "-l", "-n"}, {Step(-6, 2, "-l"), Step(0, 1, "-n")}, {"Quibex.exe", "-l", "-n"}, 3},
        {"-l followed by a slash switch, given back unchanged", t, 0,
         {"Quibex.exe", "-l", "/n"}, {Step(-6, 2, "-l"), Step(0, 1, "-n")}, {"Quibex.exe", "-l", "-n"}, 3},
        {"-l followed by slash dash takes it", t, 0,
         {"Quibex.exe", "-l", "/-x"}, {Step(0, 2, "-l", "/-x")}, {"Quibex.exe", "-l", "/-x"}, 3},
        {"-l followed by a lone slash takes it", t, 0,
         {"Quibex.exe", "-l", "/"}, {Step(0, 2, "-l", "/")}, {"Quibex.exe", "-l", "/"}, 3},
        {"-l followed by a lone dash", t, 0,
         {"Quibex.exe", "-l", "-"}, {Step(-6, 2, "-l"), Step(-1, -1, "-")}, {"Quibex.exe", "-l", "-"}, 3},
        {"an argument given to a switch", t, 0,
         {"Quibex.exe", "-n=1"}, {Step(-3, 1, "-n", "1")}, {"Quibex.exe", "-n"}, 2},
        {"an argument given to a slash switch", t, 0,
         {"Quibex.exe", "/u=yes"}, {Step(-3, 1, "-u", "yes")}, {"Quibex.exe", "-u"}, 2},
        {"an unknown option with =", t, 0,
         {"Quibex.exe", "-x=1"}, {Step(-1, -1, "-x", "1")}, {"Quibex.exe", "-x"}, 2},
        {"an unknown slash option with = keeps both changes", t, 0,
         {"Quibex.exe", "/x=1"}, {Step(-1, -1, "-x", "1")}, {"Quibex.exe", "-x"}, 2},
        {"= in a plain argument stays", t, 0, {"Quibex.exe", "x=1", "/x", "-u"},
         {Step(-1, -1, "-x"), Step(0, 1, "-u")}, {"Quibex.exe", "-x", "-u", "x=1"}, 3},
        {"an attached log path is no option here", t, 0,
         {"Quibex.exe", "-lC:\\a.log"}, {Step(-1, -1, "-lC:\\a.log")}, {"Quibex.exe", "-lC:\\a.log"}, 2},
        {"no clumps here", t, 0, {"Quibex.exe", "-un"}, {Step(-1, -1, "-un")}, {"Quibex.exe", "-un"}, 2},
        {"an unknown option stops before the plain arguments after it", t, 0,
         {"Quibex.exe", "a", "-x", "b", "-u"},
         {Step(-1, -1, "-x"), Step(0, 1, "-u")},
         {"Quibex.exe", "-x", "-u", "a", "b"}, 3},
    };
    for (const Case& c : cases)
        Check(c);
}

// Each group turns on one flag and checks the rule it changes. PassUnrecognised skips unknown
// options without a step and keeps them with the plain arguments, so "-x" and "--ver" end behind
// "-a" and "/y=1" keeps its slash.
TEST(CommandLineParser, Flags)
{
    // FlagTable's terminator row is followed by a row the parser must never reach.
    const OptionSpec* t = FlagTable;
    // The program name, which is not parsed unless ParseProgramName is set.
    const std::string p = "prog";
    // -2 marks a prefix shared by two rows, and -4 a separate argument given after = under
    // StrictArgumentForm. A prefix keeps its own text in the array while the row's text is
    // reported, so "--verb" stays whole but reports "--verbose". In a clump each letter is its own
    // step, and an attached argument takes the rest, so "-acfoo" gives -a, then -c with foo.
    const Case cases[] = {
        // Prefixes and ambiguity.
        {"a unique prefix", t, 0, {p, "--verb", "--vers"}, {Step(0, 20, "--verbose"), Step(0, 21, "--version")},
         {p, "--verb", "--vers"}, 3},
        {"a prefix of two rows", t, 0, {p, "--ver"}, {Step(-2, -1, "--ver")}, {p, "--ver"}, 2},
        {"an exact match wins", t, 0, {p, "--version"}, {Step(0, 21, "--version")}, {p, "--version"}, 2},
        {"a prefix of a one-dash name", t, 0, {p, "-n", "-nam"}, {Step(0, 30, "-name"), Step(0, 30, "-name")},
         {p, "-n", "-nam"}, 3},
        {"a word and its prefix", t, 0, {p, "go", "g", "x"}, {Step(0, 40, "go"), Step(0, 40, "go")},
         {p, "go", "g", "x"}, 3},
        {"a word is not a dashed option", t, 0, {p, "-g"}, {Step(-1, -1, "-g")}, {p, "-g"}, 2},
        {"rows after the end are never matched", t, 0, {p, "--after-the-end"}, {Step(-1, -1, "--after-the-end")},
         {p, "--after-the-end"}, 2},
        {"MatchExactOnly", t, MatchExactOnly, {p, "--verb", "--ver", "--verbose"},
         {Step(-1, -1, "--verb"), Step(-1, -1, "--ver"), Step(0, 20, "--verbose")},
         {p, "--verb", "--ver", "--verbose"}, 4},

        // Argument types.
        {"attached argument after =", t, 0, {p, "-c=v", "--level=3"},
         {Step(0, 12, "-c", "v"), Step(0, 23, "--level", "3")}, {p, "-c", "--level"}, 3},
        {"attached argument missing", t, 0, {p, "-c", "v", "--level"},
         {Step(-5, 12, "-c"), Step(-5, 23, "--level")}, {p, "-c", "--level", "v"}, 3},
        {"optional argument", t, 0, {p, "-d", "-d=v", "--color", "--color=red"},
         {Step(0, 13, "-d"), Step(0, 13, "-d", "v"), Step(0, 24, "--color"), Step(0, 24, "--color", "red")},
         {p, "-d", "-d", "--color", "--color"}, 5},
        {"an unknown type is optional", t, 0, {p, "--mode", "--mode=x"},
         {Step(0, 25, "--mode"), Step(0, 25, "--mode", "x")}, {p, "--mode", "--mode"}, 3},
        {"separate argument, both forms", t, 0, {p, "-f", "v", "--output=o", "--output", "w"},
         {Step(0, 14, "-f", "v"), Step(0, 22, "--output", "o"), Step(0, 22, "--output", "w")},
         {p, "-f", "v", "--output", "--output", "w"}, 6},
        {"StrictArgumentForm", t, StrictArgumentForm, {p, "-f=v", "--output", "w"},
         {Step(-4, 14, "-f", "v"), Step(0, 22, "--output", "w")}, {p, "-f", "--output", "w"}, 4},
        {"a switch with =", t, 0, {p, "-a=1"}, {Step(-3, 10, "-a", "1")}, {p, "-a"}, 2},

        // Slash switches.
        {"NoSlashSwitch", t, NoSlashSwitch, {p, "/a", "-f", "/b"}, {Step(0, 14, "-f", "/b")}, {p, "-f", "/b", "/a"}, 3},

        // Short options with their argument attached.
        {"ShortOptionArgument", t, ShortOptionArgument, {p, "-cvalue", "-dvalue", "/cx"},
         {Step(0, 12, "-c", "value"), Step(0, 13, "-d", "value"), Step(0, 12, "-c", "x")},
         {p, "-cvalue", "-dvalue", "-cx"}, 4},
        {"ShortOptionArgument leaves other types alone", t, ShortOptionArgument, {p, "-fvalue", "-avalue"},
         {Step(-1, -1, "-fvalue"), Step(-1, -1, "-avalue")}, {p, "-fvalue", "-avalue"}, 3},
        {"without ShortOptionArgument", t, 0, {p, "-cvalue"}, {Step(-1, -1, "-cvalue")}, {p, "-cvalue"}, 2},

        // Clumps.
        {"a clump", t, ClumpShortOptions, {p, "x", "-ab", "y"}, {Step(0, 10, "-a"), Step(0, 11, "-b")},
         {p, "-ab", "x", "y"}, 2},
        {"an unknown letter in a clump", t, ClumpShortOptions, {p, "-azb"},
         {Step(0, 10, "-a"), Step(-1, -1, "-z"), Step(0, 11, "-b")}, {p, "-azb"}, 2},
        {"a clump with an attached argument", t, ClumpShortOptions, {p, "-acfoo", "-b"},
         {Step(0, 10, "-a"), Step(0, 12, "-c", "foo"), Step(0, 11, "-b")}, {p, "-acfoo", "-b"}, 3},
        {"an attached argument missing at the clump's end", t, ClumpShortOptions, {p, "-ac"},
         {Step(0, 10, "-a"), Step(-5, -1, "-c")}, {p, "-ac"}, 2},
        {"separate and optional arguments cannot be clumped", t, ClumpShortOptions, {p, "-afd", "v"},
         {Step(0, 10, "-a"), Step(-5, -1, "-f"), Step(-5, -1, "-d")}, {p, "-afd", "v"}, 2},
        {"clumped letters keep their case", t, ClumpShortOptions | FoldCaseShort, {p, "-Ab"},
         {Step(-1, -1, "-A"), Step(0, 11, "-b")}, {p, "-Ab"}, 2},
        {"clumped letters are no prefixes", t, ClumpShortOptions, {p, "-gn"},
         {Step(-1, -1, "-g"), Step(-1, -1, "-n")}, {p, "-gn"}, 2},
        {"a clump with = is an option", t, ClumpShortOptions, {p, "-ab=1"}, {Step(-1, -1, "-ab", "1")}, {p, "-ab"}, 2},

        // The program name.
        {"ParseProgramName", t, ParseProgramName, {"-a", "prog", "-b"}, {Step(0, 10, "-a"), Step(0, 11, "-b")},
         {"-a", "-b", "prog"}, 2},

        // Unrecognised options handed on.
        {"PassUnrecognised", t, PassUnrecognised, {p, "-x", "--ver", "-a", "/y=1"}, {Step(0, 10, "-a")},
         {p, "-a", "-x", "--ver", "/y=1"}, 2},
        {"PassUnrecognised takes a dashed argument", t, PassUnrecognised, {p, "-f", "-a"}, {Step(0, 14, "-f", "-a")},
         {p, "-f", "-a"}, 3},
        {"PassUnrecognised skips unknown letters of a clump", t, PassUnrecognised | ClumpShortOptions,
         {p, "-zazb"}, {Step(0, 10, "-a"), Step(0, 11, "-b")}, {p, "-zazb"}, 2},
        {"PassUnrecognised goes on after a clump of unknown letters", t, PassUnrecognised | ClumpShortOptions,
         {p, "-zz", "x", "-a"}, {Step(0, 10, "-a")}, {p, "-zz", "-a", "x"}, 3},

        // Case folding.
        {"FoldCaseShort", t, FoldCaseShort, {p, "-A", "--VERBOSE", "GO"},
         {Step(0, 10, "-a"), Step(-1, -1, "--VERBOSE")}, {p, "-A", "--VERBOSE", "GO"}, 3},
        {"FoldCaseLong", t, FoldCaseLong, {p, "--VERB", "-NAME", "-A"},
         {Step(0, 20, "--verbose"), Step(0, 30, "-name"), Step(-1, -1, "-A")}, {p, "--VERB", "-NAME", "-A"}, 4},
        {"FoldCaseWord", t, FoldCaseWord, {p, "Go", "-A"}, {Step(0, 40, "go"), Step(-1, -1, "-A")},
         {p, "Go", "-A"}, 3},
        {"only the letters A to Z fold", t, FoldCaseShort, {p, "-["}, {Step(-1, -1, "-[")}, {p, "-["}, 2},
    };
    for (const Case& c : cases)
        Check(c);
}

// Once Next has returned false, more calls change neither the result nor the array, which already
// has the option before the plain argument.
TEST(CommandLineParser, NextAfterTheEndStaysFalse)
{
    ArgArray argv({"prog", "x", "-u"});
    CommandLineParser parser(argv.Count(), argv.Get(), OptionTable, 0);
    ASSERT_TRUE(parser.Next());
    EXPECT_FALSE(parser.Next());
    EXPECT_FALSE(parser.Next());
    EXPECT_EQ(argv.Texts(), (std::vector<std::string>{"prog", "-u", "x"}));
    EXPECT_EQ(parser.LastArg(), 2);
}

// TakeArgs hands out the arguments after the current option's own one. A request that would reach
// an option or run past the end returns null, sets LastError and takes nothing.
TEST(CommandLineParser, TakeArgsHandsOutTheFollowingArguments)
{
    ArgArray argv({"prog", "-f", "one", "two", "-a", "three"});
    CommandLineParser parser(argv.Count(), argv.Get(), FlagTable, 0);
    ASSERT_TRUE(parser.Next());
    EXPECT_STREQ(parser.OptionArg(), "one");
    // The result points into the caller's array, so taken[0] is the entry after "one".
    char** taken = parser.TakeArgs(1);
    ASSERT_NE(taken, nullptr);
    EXPECT_STREQ(taken[0], "two");
    // Two more would include "-a".
    EXPECT_EQ(parser.TakeArgs(2), nullptr);
    EXPECT_EQ(parser.LastError(), ArgumentLooksLikeOption);
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.OptionId(), 10);
    // Only "three" remains after -a, one short of two.
    EXPECT_EQ(parser.TakeArgs(2), nullptr);
    EXPECT_EQ(parser.LastError(), MissingArgument);
    EXPECT_FALSE(parser.Next());
    EXPECT_EQ(argv.Texts(), (std::vector<std::string>{"prog", "-f", "one", "two", "-a", "three"}));
    // Taken arguments are not plain arguments and stay where they are, so LastArg is 5, the index
    // of "three".
    EXPECT_EQ(parser.LastArg(), 5);
}

// HasFlags is true only when every bit asked for is set, and asking for no bits is always true.
TEST(CommandLineParser, HasFlagsWantsEveryBit)
{
    ArgArray argv({"prog"});
    CommandLineParser parser(argv.Count(), argv.Get(), FlagTable, ClumpShortOptions | FoldCaseLong);
    EXPECT_TRUE(parser.HasFlags(ClumpShortOptions));
    EXPECT_TRUE(parser.HasFlags(ClumpShortOptions | FoldCaseLong));
    EXPECT_FALSE(parser.HasFlags(ClumpShortOptions | FoldCaseShort));
    EXPECT_TRUE(parser.HasFlags(0));
}

// Many arguments: the array is the program name, then `plain` plain arguments,
// "-u", `more` plain arguments and "-n".
std::vector<std::string> ManyArguments(int plain, int more)
{
    std::vector<std::string> args{"Quibex.exe"};
    for (int k = 0; k < plain; ++k)
        args.push_back("a" + std::to_string(k));
    args.push_back("-u");
    for (int k = 0; k < more; ++k)
        args.push_back("b" + std::to_string(k));
    args.push_back("-n");
    return args;
}

// The array expected after parsing ManyArguments: both options first, then every plain argument in
// its original order.
std::vector<std::string> Reordered(int plain, int more)
{
    std::vector<std::string> args{"Quibex.exe", "-u", "-n"};
    for (int k = 0; k < plain; ++k)
        args.push_back("a" + std::to_string(k));
    for (int k = 0; k < more; ++k)
        args.push_back("b" + std::to_string(k));
    return args;
}

// One size of argument array, and whether the parser should allocate its heap array for it.
struct Sizes {
    int plain;
    int more;
    bool heapArray;   // argc is above 50
};

// argc adds the program name, -u and -n to the plain arguments. The counter is reset and failure
// armed only around the constructor, so only the parser's own allocation is seen.
void CheckMany(const Sizes& s, bool failAllocation)
{
    SCOPED_TRACE("argc " + std::to_string(s.plain + s.more + 3) + (failAllocation ? ", allocation fails" : ""));
    ArgArray argv(ManyArguments(s.plain, s.more));
    arrayAllocations = 0;
    failArrayAllocations = failAllocation;
    CommandLineParser parser(argv.Count(), argv.Get(), OptionTable, 0);
    failArrayAllocations = false;
    // A failed attempt still counts as one allocation.
    EXPECT_EQ(arrayAllocations, s.heapArray ? 1 : 0);

    std::vector<std::string> steps;
    // The steps, the reordered array and LastArg are the same with or without the heap array, so a
    // failed allocation leaves parsing unchanged.
    while (parser.Next())
        steps.push_back(Step(parser.LastError(), parser.OptionId(), parser.OptionText(), parser.OptionArg()));
    EXPECT_EQ(steps, (std::vector<std::string>{Step(0, 1, "-u"), Step(0, 1, "-n")}));
    EXPECT_EQ(argv.Texts(), Reordered(s.plain, s.more));
    EXPECT_EQ(parser.LastArg(), 3);
}

TEST(CommandLineParser, ManyArgumentsWithAndWithoutTheHeapArray)
{
    // For {45, 2}, argc is 45 + 2 + 3 = 50 and nothing is allocated. For {46, 2} it is 51, one
    // past that, and one array is allocated.
    const Sizes sizes[] = {
        {45, 2, false},    // argc 50: the fixed array does
        {46, 2, true},     // argc 51: the heap array
        {60, 5, true},     // more than 50 set aside at once
        {3, 70, true},
        {120, 130, true},  // several steps of 50 without the heap array
    };
    for (const Sizes& s : sizes) {
        CheckMany(s, false);
        // Failure is only tried for sizes that allocate.
        if (s.heapArray)
            CheckMany(s, true);
    }
}

// Init reuses a constructed parser. It returns false when the heap array for a large array cannot
// be allocated and succeeds on retry, and a later Init with a small array parses it normally.
TEST(CommandLineParser, InitReportsAFailedHeapArray)
{
    ArgArray small({"prog", "x", "-u"});
    ArgArray large(ManyArguments(60, 0));
    CommandLineParser parser(small.Count(), small.Get(), OptionTable, 0);
    failArrayAllocations = true;
    EXPECT_FALSE(parser.Init(large.Count(), large.Get(), OptionTable, 0));
    failArrayAllocations = false;
    EXPECT_TRUE(parser.Init(large.Count(), large.Get(), OptionTable, 0));
    EXPECT_TRUE(parser.Init(small.Count(), small.Get(), OptionTable, 0));
    ASSERT_TRUE(parser.Next());
    EXPECT_EQ(parser.OptionId(), 1);
    EXPECT_FALSE(parser.Next());
    EXPECT_EQ(small.Texts(), (std::vector<std::string>{"prog", "-u", "x"}));
}

// Walks OptionTable up to and including the first row with a negative id, recording each row's id,
// text and argument type.
TEST(OptionTable, RowsOfTheRun)
{
    const std::vector<std::string> expected = {
        "2 -l 1", "1 -n 0", "1 -s 0", "3 -v 0", "1 -p 0", "1 -u 0", "0 -h 0", "0 -? 0", "0 --help 0", "-1 (none) 0",
    };
    std::vector<std::string> rows;
    for (int row = 0;; ++row) {
        const OptionSpec& spec = OptionTable[row];
        rows.push_back(std::to_string(spec.id) + " " + (spec.text != nullptr ? spec.text : "(none)") + " " +
                       std::to_string(spec.argumentType));
        // The terminator row is recorded before the loop stops, so the expected list ends with it.
        if (spec.id < 0)
            break;
    }
    EXPECT_EQ(rows, expected);
}

} // namespace
