/*
 * Tests WildcardMatch, where "?" takes exactly one character and "*" any run including none. Also
 * tests the ServiceInfo record: SetPath fills the arguments only once, and ServiceMatches compares
 * a query record with a candidate field by field, with no wildcards.
 */
#include <gtest/gtest.h>

#include "toolkit/service_list.h"

namespace {

// The result is an int, 1 or 0. A lone "*" matches empty text, while "?" and "*?" need one
// character. "*ab?d" against "abxabcd" needs "*" to retry past the first partial "ab".
TEST(WildcardMatch, Patterns)
{
    struct Case {
        const char* pattern;
        const char* text;
        int match;
    };
    const Case cases[] = {
        {"", "", 1},
        {"*", "", 1},
        {"", "a", 0},
        {"a", "", 0},
        {"A?X*", "abxdef", 1},
        {"*.EXE", "a.exe", 0},
        {"*.exe", "a.exe", 1},
        {"svc*", "SVCHOST", 1},
        {"SVC?OST", "svchost", 1},
        {"svc", "svchost", 0},
        {"svchost", "svc", 0},
        {"*host", "svchost", 1},
        {"*h*t", "svchost", 1},
        {"*h*t", "svchosts", 0},
        {"a*b*c", "axxbyyc", 1},
        {"a*b*c", "axxbyyd", 0},
        {"*a*", "bab", 1},
        {"**", "x", 1},
        {"a**", "a", 1},
        {"?", "", 0},
        {"*?", "", 0},
        {"*?", "q", 1},
        {"*ab", "aab", 1},
        {"*ABC", "xabc", 0},
        {"*ab?d", "abxabcd", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << "\"" << c.pattern << "\" ~ \"" << c.text << "\"";
}

// A new record has pid -1 and no arguments. SetPath takes as arguments what follows the program
// part and one blank, but only while they are still empty, so an earlier SetArgs wins.
TEST(ServiceInfoRecord, ArgumentsComeFromThePathOnce)
{
    ServiceInfo info;
    EXPECT_EQ(info.GetPid(), -1);
    EXPECT_EQ(info.GetArgs(), "");
    info.SetPath("C:\\svc\\x.exe -k netsvcs");
    EXPECT_EQ(info.GetArgs(), "-k netsvcs");
    // Once filled, the arguments stay.
    info.SetPath("C:\\svc\\y.exe");
    EXPECT_EQ(info.GetArgs(), "-k netsvcs");

    ServiceInfo plain;
    plain.SetPath("C:\\svc\\x.exe");
    EXPECT_EQ(plain.GetArgs(), "");
    // The records hold program paths without quotes; a quoted text is cut by
    // the length of its program part alone.
    ServiceInfo quoted;
    quoted.SetPath("\"C:\\Program Files\\x.exe\" /s");
    EXPECT_EQ(quoted.GetArgs(), "\" /s");
    ServiceInfo trailing;
    trailing.SetPath("C:\\x.exe ");
    EXPECT_EQ(trailing.GetArgs(), "");
    ServiceInfo set;
    set.SetArgs("given");
    set.SetPath("C:\\x.exe other");
    EXPECT_EQ(set.GetArgs(), "given");
}

// A query with nothing set matches nothing. Names compare with case, so "spooler" fails, and a pid
// that differs fails.
TEST(ServiceInfoRecord, MatchesOnTheFirstFieldThatIsSetAndEqual)
{
    ServiceInfo candidate;
    candidate.SetName("Spooler");
    candidate.SetDisplayName("Print Spooler");
    candidate.SetPath("C:\\windows\\system32\\spoolsv.exe -x");
    candidate.SetPid(42);

    ServiceInfo empty;
    EXPECT_FALSE(ServiceMatches(empty, candidate));

    ServiceInfo byName;
    byName.SetName("Spooler");
    EXPECT_TRUE(ServiceMatches(byName, candidate));
    byName.SetName("spooler");
    EXPECT_FALSE(ServiceMatches(byName, candidate));

    ServiceInfo byDisplay;
    byDisplay.SetDisplayName("Print Spooler");
    EXPECT_TRUE(ServiceMatches(byDisplay, candidate));

    ServiceInfo byPath;
    byPath.SetPath("C:\\windows\\system32\\spoolsv.exe -x");
    EXPECT_TRUE(ServiceMatches(byPath, candidate));

    ServiceInfo byArgs;
    byArgs.SetArgs("-x");
    EXPECT_TRUE(ServiceMatches(byArgs, candidate));

    ServiceInfo byPid;
    byPid.SetPid(42);
    EXPECT_TRUE(ServiceMatches(byPid, candidate));
    byPid.SetPid(43);
    EXPECT_FALSE(ServiceMatches(byPid, candidate));

    // Wildcards are not applied here.
    ServiceInfo pattern;
    pattern.SetName("Spool*");
    EXPECT_FALSE(ServiceMatches(pattern, candidate));
}

} // namespace
