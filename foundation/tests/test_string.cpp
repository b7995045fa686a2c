/*
 * Tests CString's shared storage first: the empty forms, unsharing by every writing method,
 * capacity growth, and arguments that point into the string being changed. Then it checks
 * formatting, searching, slicing, replacement, trimming, case changes, natural comparison,
 * splitting and dictionary replacement against exact expected texts. A closing differential test
 * runs six CString slots beside six std::string models through the same random operations. After
 * each step it checks every slot's length, text, terminating NUL and capacity margin. Str copies
 * by counted length, so embedded NULs take part in every comparison.
 */
#include "foundation/String.h"

#include "foundation/Array.h"
#include "foundation/AssocArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using Zorlin::CString;

namespace {

// Builds from GetText plus GetLength rather than stopping at the first NUL, so a string holding
// '\0' compares in full.
std::string Str(const CString& s) { return std::string(s.GetText(), s.GetLength()); }

// ---------------------------------------------------------------- storage

TEST(StringStorage, EmptyFormsReadAlike)
{
    CString none;
    CString fromNull(static_cast<const char*>(nullptr));
    CString assigned("x");
    assigned.Assign(static_cast<const char*>(nullptr));

    // A default-constructed string has no block (capacity 0) yet GetText still yields "".
    // Constructing from null or assigning null gives a block of length 0. Equality must therefore
    // ignore capacity.
    EXPECT_EQ(none.GetCapacity(), 0);
    EXPECT_STREQ(none.GetText(), "");
    EXPECT_GT(fromNull.GetCapacity(), 0);
    EXPECT_GT(assigned.GetCapacity(), 0);
    for (const CString* s : {&none, &fromNull, &assigned}) {
        EXPECT_EQ(s->GetLength(), 0);
        EXPECT_STREQ(s->GetText(), "");
        EXPECT_TRUE(*s == none);
        EXPECT_TRUE(*s == "");
    }
}

TEST(StringStorage, CopyOnWriteIsolatesCopies)
{
    CString a("abc");
    CString b(a);
    // The copy shares the block with refcount 2. The first Append on b gives b its own block,
    // which drops a's count back to 1.
    EXPECT_TRUE(a.SharesBlockWith(b));
    EXPECT_EQ(a.GetRefCount(), 2);
    b.Append('d');
    EXPECT_EQ(Str(a), "abc");
    EXPECT_EQ(Str(b), "abcd");
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_FALSE(a.SharesBlockWith(b));

    // Every writer unshares, not only the appenders.
    CString c(a);
    // The write happens through the returned pointer after GetBuffer returns, so GetBuffer itself
    // must already have unshared c from a.
    c.GetBuffer()[0] = 'X';
    EXPECT_EQ(Str(a), "abc");
    CString d(a);
    d.MakeUpper();
    CString e(a);
    e.Truncate(1);
    CString f(a);
    f.Replace('b', 'B');
    EXPECT_EQ(Str(a), "abc");
    EXPECT_EQ(Str(d), "ABC");
    EXPECT_EQ(Str(e), "a");
    EXPECT_EQ(Str(f), "aBc");
}

TEST(StringStorage, AssignEmptySourceKeepsOwnBlock)
{
    CString a("hello");
    CString shared(a);
    // The empty source has no block. a keeps its own block (capacity stays above 0) and releases
    // the shared "hello", leaving shared's count at 1.
    a.Assign(CString());
    EXPECT_EQ(a.GetLength(), 0);
    EXPECT_GT(a.GetCapacity(), 0);
    EXPECT_EQ(Str(shared), "hello");
    EXPECT_EQ(shared.GetRefCount(), 1);
}

TEST(StringStorage, ReserveCapacities)
{
    CString a, b, c;
    a.Reserve(0);
    b.Reserve(15);
    c.Reserve(16);
    // Reserve(0) and Reserve(15) both give 32, while Reserve(16) gives 48. This agrees with the
    // differential's rule that length + 17 must fit the capacity: 15 + 17 = 32 fits, 16 + 17 = 33
    // does not.
    EXPECT_EQ(a.GetCapacity(), 32);
    EXPECT_EQ(a.GetGrowStep(), 32);
    EXPECT_EQ(b.GetCapacity(), 32);
    EXPECT_EQ(c.GetCapacity(), 48);

    // Growth by the step while small, by half the capacity once larger, so
    // a megabyte appended a byte at a time moves its text a few dozen
    // times, not tens of thousands.
    CString s;
    std::vector<int> seen;
    // Appends 2^20 bytes one at a time and records each new capacity. The first five values are
    // fixed, and fewer than 40 distinct values overall shows growth by a fraction of the capacity.
    for (int i = 0; i < (1 << 20); ++i) {
        s.Append('x');
        if (seen.empty() || seen.back() != s.GetCapacity())
            seen.push_back(s.GetCapacity());
    }
    std::vector<int> expected = {32, 80, 128, 208, 320};
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 5), expected);
    EXPECT_LT(seen.size(), 40u);
    EXPECT_EQ(s.GetLength(), 1 << 20);
}

TEST(StringStorage, LargerGrowStepIsKeptWhenUnshared)
{
    CString s;
    s.Reserve(10);
    // The grow step is set after Reserve. The copy made below has to carry it over when Append
    // unshares it.
    s.SetGrowStep(4096);
    s.Append("abc");
    CString copy(s);
    copy.Append('d'); // unsharing copies the block's grow step
    EXPECT_EQ(copy.GetGrowStep(), 4096);
    for (int i = 0; i < 20; ++i)
        copy.Append('e');
    // The twenty appends grow the copy, and reaching at least 4096 shows that the inherited step
    // was used for that growth.
    EXPECT_GE(copy.GetCapacity(), 4096);
}

TEST(StringStorage, SelfAliasingWrites)
{
    CString s("abc");
    // Source and destination are the same block, so Append must read its argument in a way that
    // survives its own growth.
    s.Append(s);
    EXPECT_EQ(Str(s), "abcabc");

    // Grow past the capacity while reading our own characters.
    CString big("0123456789");
    // Eight self-appends double 10 characters to 10 << 8 = 2560. Mid(2550, -1) reads the last ten,
    // since -1 stands for the last index.
    for (int i = 0; i < 8; ++i)
        big.Append(big);
    EXPECT_EQ(big.GetLength(), 10 << 8);
    EXPECT_EQ(Str(big.Mid(2550, -1)), "0123456789");

    CString t("hello world");
    // The argument points into t's own buffer, so "world" must be copied before any reallocation
    // frees the old text.
    t.Append(t.GetText() + 6);
    EXPECT_EQ(Str(t), "hello worldworld");
    t.Assign(t.GetText() + 5);
    EXPECT_EQ(Str(t), " worldworld");
    t.Insert(0, t);
    EXPECT_EQ(Str(t), " worldworld worldworld");
    // The find text is everything after the first character, "worldworld worldworld". It occurs
    // once and becomes "!", leaving " !".
    EXPECT_EQ(t.ReplaceAll(t.GetText() + 1, "!"), 1);
    EXPECT_EQ(Str(t), " !");
    CString u("aXa");
    // Find "Xa" (text + 1) and replace it with the whole "aXa". "a" + "aXa" gives "aaXa", with
    // both arguments read from u itself.
    u.ReplaceAll(u.GetText() + 1, u.GetText());
    EXPECT_EQ(Str(u), "aaXa");
    CString v("%s");
    // "%s|%s" filled with v's text "%s" twice yields "%s|%s". That is appended to "%s", so the
    // arguments must be read before v grows.
    v.AppendFormat("%s|%s", v.GetText(), v.GetText());
    EXPECT_EQ(Str(v), "%s%s|%s");
}

TEST(StringStorage, SetLengthFillsOnlyOnRequest)
{
    CString s("ab");
    // Growing with fill requested pads with '-'. Shrinking then writes the terminator at the new
    // end, which is what the check at index 1 sees.
    s.SetLength(5, true, '-');
    EXPECT_EQ(Str(s), "ab---");
    s.SetLength(1);
    EXPECT_EQ(Str(s), "a");
    EXPECT_EQ(s.GetText()[1], '\0');
}

// ---------------------------------------------------------------- formatting

TEST(StringFormat, NumbersUsePrintfForms)
{
    CString s;
    s.Append(-42);
    s.Append(' ');
    s.Append(4000000000u);
    s.Append(' ');
    // A float argument is expected to print as 0.1000000015, while the double 0.1 prints as 0.1.
    s.Append(0.1f);
    s.Append(' ');
    s.Append(0.1);
    EXPECT_EQ(Str(s), "-42 4000000000 0.1000000015 0.1");

    // Each value is compared with snprintf "%i". The minimum int is written as -2147483647 - 1
    // because 2147483648 alone is not an int literal.
    for (int v : {0, 7, -1, 2147483647, -2147483647 - 1}) {
        CString t;
        t.Append(v);
        char want[32];
        std::snprintf(want, sizeof want, "%i", v);
        EXPECT_EQ(Str(t), want);
    }
    CString u;
    u.Append(4294967295u);
    EXPECT_EQ(Str(u), "4294967295");
}

TEST(StringFormat, AppendFormatHasNoLengthLimit)
{
    std::string longText(100000, 'q');
    CString s("<");
    // A 100000-character %s argument shows the formatted text is not cut to a fixed buffer.
    s.AppendFormat("%s|%d|%s", longText.c_str(), 7, "end");
    EXPECT_EQ(Str(s), "<" + longText + "|7|end");
    s.AppendFormat("%s", "");
    // The empty format result adds nothing, so the length stays 1 + 100000 + 6 ("|7|end") =
    // 100007.
    EXPECT_EQ(s.GetLength(), static_cast<int>(longText.size()) + 7);
}

// ---------------------------------------------------------------- searching and pieces

TEST(StringSearch, CharacterSearches)
{
    // ReverseFind returns the index of the last match and 0 when there is none. A lone match at
    // index 0, as in ".cfg", therefore reads the same as no match.
    EXPECT_EQ(CString("archive.tar.gz").ReverseFind('.'), 11);
    EXPECT_EQ(CString("readme").ReverseFind('.'), 0);
    EXPECT_EQ(CString(".cfg").ReverseFind('.'), 0);
    EXPECT_EQ(CString().ReverseFind('.'), 0);
    // The single-character Find returns the length (3) when nothing matches. A from of -1 counts
    // back from the end to index 2.
    EXPECT_EQ(CString("abc").Find('x', 2), 3);
    EXPECT_EQ(CString("abc").Find('c', -1), 2);

    // The boolean forms take the range from..to, with -1 meaning the last index. A crossed range
    // such as (1, 0) or an empty string finds nothing.
    int pos = -7;
    EXPECT_FALSE(CString().Find('a', &pos, 0, -1));
    EXPECT_FALSE(CString("abc").Find('a', &pos, 1, 0));
    EXPECT_TRUE(CString("abcabc").Find('b', &pos, 2, -1));
    EXPECT_EQ(pos, 4);
    // ReverseFind scans from -1 (index 5) down to 0 and stops at 3. The 'c's at 2 and 5 lie
    // outside 1..0, so the next search fails.
    EXPECT_TRUE(CString("abcabc").ReverseFind('a', &pos, -1, 0));
    EXPECT_EQ(pos, 3);
    EXPECT_FALSE(CString("abcabc").ReverseFind('c', &pos, 1, 0));
}

TEST(StringSearch, TextSearchUpperBoundIsExclusive)
{
    // For text searches the upper bound is exclusive. In "abcz", to = -1 means index 3, so a match
    // starting there is not reported.
    int pos = -1;
    EXPECT_FALSE(CString("abcz").Find(CString("z"), &pos, 0, -1));
    EXPECT_TRUE(CString("abzc").Find(CString("z"), &pos, 0, -1));
    EXPECT_EQ(pos, 2);
    EXPECT_FALSE(CString("abc").Find(CString("a"), &pos, 1, 1));
    // An empty pattern matches at the end. "cd" at 2 would run past the end, so it does not match.
    EXPECT_TRUE(CString("abc").MatchAt(CString(), 3));
    EXPECT_FALSE(CString("abc").MatchAt(CString("cd"), 2));
}

TEST(StringPieces, RangesClampAndEmpty)
{
    CString s("abcdef");
    // Mid's bounds are inclusive, and negative values count from the end (-3 becomes 3, -1 becomes
    // 5). Crossed bounds give "", and a too-large end is clamped.
    EXPECT_EQ(Str(s.Mid(-3, -1)), "def");
    EXPECT_EQ(Str(s.Mid(2, 1)), "");
    EXPECT_EQ(Str(s.Mid(4, 2)), "");
    EXPECT_EQ(Str(s.Mid(3, 100)), "def");
    CString t("abc");
    // A negative Truncate removes that many characters from the end. A length beyond the text
    // leaves it unchanged.
    t.Truncate(-1);
    EXPECT_EQ(Str(t), "ab");
    t.Truncate(10);
    EXPECT_EQ(Str(t), "ab");

    CString path("key.sub.leaf");
    // BeforeChar takes from the start index up to the separator, adding it when asked. Starting on
    // a separator (index 3) gives "", and with no separator left it returns the rest, "leaf".
    EXPECT_EQ(Str(path.BeforeChar(0, '.')), "key");
    EXPECT_EQ(Str(path.BeforeChar(0, '.', true)), "key.");
    EXPECT_EQ(Str(path.BeforeChar(4, '.')), "sub");
    EXPECT_EQ(Str(path.BeforeChar(3, '.')), "");
    EXPECT_EQ(Str(path.BeforeChar(8, '.')), "leaf");
    // AfterChar starts after the first separator and ends at the given inclusive index: ('.', 5)
    // gives index 4..5, "su". Without the separator it takes the text up to that index ("key").
    // When the separator lies past it, the result is empty.
    EXPECT_EQ(Str(path.AfterChar('.')), "sub.leaf");
    EXPECT_EQ(Str(path.AfterChar('.', -1, true)), ".sub.leaf");
    EXPECT_EQ(Str(path.AfterChar('.', 5)), "su");
    EXPECT_EQ(Str(path.AfterChar('#', 2)), "key");
    EXPECT_EQ(Str(path.AfterChar('.', 2)), "");
}

// ---------------------------------------------------------------- changing

TEST(StringChange, ReplaceAllCountsAndNeverRescans)
{
    CString s("aaa");
    // Scanning resumes after each inserted "aa", so three a's give exactly 3 replacements. An
    // empty find text, or one longer than the text, replaces nothing.
    EXPECT_EQ(s.ReplaceAll("a", "aa"), 3);
    EXPECT_EQ(Str(s), "aaaaaa");
    EXPECT_EQ(s.ReplaceAll("", "x"), 0);
    EXPECT_EQ(s.ReplaceAll("aaaaaaa", "x"), 0);
    // A null replacement deletes: six a's make three "aa" pairs, and the string ends empty.
    EXPECT_EQ(s.ReplaceAll("aa", nullptr), 3);
    EXPECT_EQ(s.GetLength(), 0);
    CString t("{name} and {name}");
    // The inserted "{name}{name}" is not rescanned, so only the 2 original occurrences count.
    EXPECT_EQ(t.ReplaceAll("{name}", "{name}{name}"), 2);
    EXPECT_EQ(Str(t), "{name}{name} and {name}{name}");
}

TEST(StringChange, TrimOnlySpaces)
{
    CString s("  x  ");
    // Only ' ' is trimmed. Tabs stay, and a string of spaces only becomes empty.
    s.Trim();
    EXPECT_EQ(Str(s), "x");
    CString t("\tx\t");
    t.Trim();
    EXPECT_EQ(Str(t), "\tx\t");
    CString all("    ");
    all.Trim();
    EXPECT_EQ(all.GetLength(), 0);
}

TEST(StringChange, CaseChangesOnlyAsciiLetters)
{
    // Bytes 0xe4 and 0xc4 lie above ASCII and pass through unchanged. MakeLower(1, 1) touches only
    // index 1.
    CString s("aZ\xe4\xc4-9q");
    s.MakeUpper();
    EXPECT_EQ(Str(s), "AZ\xe4\xc4-9Q");
    s.MakeLower(1, 1);
    EXPECT_EQ(Str(s), "Az\xe4\xc4-9Q");
}

// ---------------------------------------------------------------- comparison

TEST(StringCompare, NaturalOrder)
{
    auto cmp = [](const char* a, const char* b) { return CString::CompareNatural(CString(a), CString(b)); };
    // Digit runs compare by value (2 < 10) and letters compare without case. A text that is a
    // prefix of the other compares equal, so "abc" vs "abc1" and "" vs "abc" both give 0.
    EXPECT_LT(cmp("a2", "a10"), 0);
    EXPECT_GT(cmp("a10", "a2"), 0);
    EXPECT_EQ(cmp("abc", "abc1"), 0);
    EXPECT_GT(cmp("B", "a"), 0);
    EXPECT_GT(cmp("10", "9"), 0);
    EXPECT_GT(cmp("x", "1"), 0);
    EXPECT_EQ(cmp("Game", "game"), 0);
    EXPECT_EQ(cmp("file007", "file7"), 0);
    // Numbers longer than an int still order by value.
    EXPECT_LT(cmp("v99999999999999999999", "v100000000000000000000"), 0);
    // Leading zeros are ignored ("file007" equals "file7"), letters sort after digits ("x" > "1"),
    // and a 21-digit run still orders by value.
    EXPECT_EQ(cmp("", "abc"), 0);
}

TEST(StringCompare, StrictNaturalOrderKeepsTheNaturalOneAndTellsTiesApart)
{
    auto cmp = [](const char* a, const char* b) { return CString::CompareNaturalStrict(CString(a), CString(b)); };
    // The strict form keeps every ordering the natural one makes. It breaks its ties: the shorter
    // prefix comes first, uppercase before lowercase, and "file007" before "file7".
    EXPECT_LT(cmp("a2", "a10"), 0);
    EXPECT_LT(cmp("abc", "abc1"), 0);
    EXPECT_GT(cmp("abc1", "abc"), 0);
    EXPECT_LT(cmp("Game", "game"), 0);
    EXPECT_LT(cmp("file007", "file7"), 0);
    EXPECT_EQ(cmp("same 1", "same 1"), 0);

    // Random names sort as a selection sort by CompareNatural orders them,
    // wherever CompareNatural tells two names apart.
    unsigned seed = 12345;
    // A fixed seed for this linear congruential step makes all 50 rounds reproducible.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const char pieces[][4] = {"a", "B", "7", "10", "007", " ", "vs", "-"};
    for (int round = 0; round < 50; ++round) {
        Zorlin::CArray<CString> names;
        for (int n = 0; n < 60; ++n) {
            CString name;
            for (unsigned k = 1 + next() % 5; k > 0; --k)
                name.Append(pieces[next() % 8]);
            names.Add(name);
        }
        Zorlin::CArray<CString> sorted;
        for (int i = 0; i < names.GetCount(); ++i)
            sorted.Add(*names.GetAt(i));
        // Neighbours must be non-decreasing under the strict order. Every pair i < j must also be
        // non-decreasing under CompareNatural, which catches orderings that hold only between
        // neighbours.
        Zorlin::SortNatural(sorted);
        for (int i = 0; i + 1 < sorted.GetCount(); ++i) {
            EXPECT_LE(CString::CompareNaturalStrict(*sorted.GetAt(i), *sorted.GetAt(i + 1)), 0);
            for (int j = i + 1; j < sorted.GetCount(); ++j)
                EXPECT_LE(CString::CompareNatural(*sorted.GetAt(i), *sorted.GetAt(j)), 0)
                    << sorted.GetAt(i)->GetText() << " / " << sorted.GetAt(j)->GetText();
        }
    }
}

TEST(StringCompare, KeysEqualNoCaseFoldsAsciiOnly)
{
    // Only ASCII letters fold. '[' and '{' differ by the same 32 as upper and lower letters, yet
    // must stay distinct.
    EXPECT_TRUE(Zorlin::KeysEqualNoCase(CString("Preferences.Sound"), CString("preferences.SOUND")));
    EXPECT_FALSE(Zorlin::KeysEqualNoCase(CString("abc"), CString("abcd")));
    EXPECT_FALSE(Zorlin::KeysEqualNoCase(CString("\xe4"), CString("\xc4")));
    EXPECT_TRUE(Zorlin::KeysEqualNoCase(CString(), CString("")));
    EXPECT_FALSE(Zorlin::KeysEqualNoCase(CString("a["), CString("a{")));
    // Against plain text the same, either text the longer.
    EXPECT_TRUE(Zorlin::KeysEqualNoCase(CString("FEATURE"), "feature"));
    EXPECT_FALSE(Zorlin::KeysEqualNoCase(CString("feature"), "features"));
    EXPECT_FALSE(Zorlin::KeysEqualNoCase(CString("features"), "feature"));
    EXPECT_FALSE(Zorlin::KeysEqualNoCase(CString("\xe4"), "\xc4"));
    EXPECT_TRUE(Zorlin::KeysEqualNoCase(CString(), ""));
    EXPECT_FALSE(Zorlin::KeysEqualNoCase(CString("a"), ""));
    CString withNul("ab");
    withNul.Append('\0');
    // Against plain text the lengths must match, so an embedded NUL after "ab" makes the key
    // differ.
    EXPECT_FALSE(Zorlin::KeysEqualNoCase(withNul, "ab"));
}

TEST(StringCompare, IsNumericAndStripTags)
{
    // Digits and spaces count as numeric, as does the empty string. A '.' does not.
    EXPECT_TRUE(CString("12 34").IsNumeric());
    EXPECT_TRUE(CString().IsNumeric());
    EXPECT_FALSE(CString("1.5").IsNumeric());
    // Whole tags vanish, including nested ones ("<<x>y>z" leaves "z"). Text between a stray '>'
    // and a later '<' is removed too, as in "a>b<c" giving "ac".
    EXPECT_EQ(Str(Zorlin::StripTags(CString("a<b>c</b>d"))), "acd");
    EXPECT_EQ(Str(Zorlin::StripTags(CString("a>b<c"))), "ac");
    EXPECT_EQ(Str(Zorlin::StripTags(CString("<<x>y>z"))), "z");
    // The result carries the default grow step of 32 seen in the Reserve test.
    EXPECT_EQ(Zorlin::StripTags(CString("plain")).GetGrowStep(), 32);
}

// ---------------------------------------------------------------- splitting and templates

const char* const kBlanks = " \a\b\f\n\r\t\v";

std::vector<std::string> SplitOf(const char* text, const char* seps, const char* quotes, const char* skips,
                                 bool keep)
{
    Zorlin::CArray<CString> out;
    out.Add(CString("stale")); // Split starts from an empty array
    // Split's return value must equal the number of pieces it left in out.
    int n = CString(text).Split(out, seps, quotes, skips, keep);
    std::vector<std::string> v;
    for (int i = 0; i < out.GetCount(); ++i)
        v.push_back(Str(*out.GetAt(i)));
    EXPECT_EQ(n, out.GetCount());
    return v;
}

using Tokens = std::vector<std::string>;

TEST(StringSplit, QuotesSeparatorsAndSkips)
{
    // Quotes are given as open/close pairs. With keep false the quotes are dropped, and with keep
    // true they stay in the token.
    EXPECT_EQ(SplitOf("  one \"two three\"  four", kBlanks, "\"\"", nullptr, false),
              (Tokens{"one", "two three", "four"}));
    EXPECT_EQ(SplitOf("  one \"two three\"  four", kBlanks, "\"\"", nullptr, true),
              (Tokens{"one", "\"two three\"", "four"}));
    // An empty quoted token is kept, and a quote touching other text splits it into separate
    // tokens.
    EXPECT_EQ(SplitOf("a \"\" b", kBlanks, "\"\"", nullptr, false), (Tokens{"a", "", "b"}));
    EXPECT_EQ(SplitOf("ab\"cd\"ef", kBlanks, "\"\"", nullptr, false), (Tokens{"ab", "cd", "ef"}));
    // An unterminated quote runs to the end of the text.
    EXPECT_EQ(SplitOf("x \"abc", kBlanks, "\"\"", nullptr, false), (Tokens{"x", "abc"}));
    EXPECT_EQ(SplitOf("x \"abc", kBlanks, "\"\"", nullptr, true), (Tokens{"x", "\"abc"}));
    EXPECT_EQ(SplitOf("'a b' \"c 'd'\"", kBlanks, "\"\"''", nullptr, false), (Tokens{"a b", "c 'd'"}));
    EXPECT_EQ(SplitOf("key=\"a=b\",c", "=,", "\"\"", nullptr, false), (Tokens{"key", "a=b", "c"}));
    EXPECT_EQ(SplitOf("preferences.window.x", ".", nullptr, nullptr, false),
              (Tokens{"preferences", "window", "x"}));
    // Skips are open/close pairs too: "#" to newline drops the comment, and "(" to ")" drops "x
    // y".
    EXPECT_EQ(SplitOf("a #note\nb (x y)c", kBlanks, nullptr, "#\n()", false), (Tokens{"a", "b", "c"}));
    EXPECT_EQ(SplitOf("", kBlanks, "\"\"", nullptr, false), Tokens{});
    EXPECT_EQ(SplitOf("   ", kBlanks, "\"\"", nullptr, false), Tokens{});
    // Bytes above 127 index the tables by their unsigned value.
    EXPECT_EQ(SplitOf("a\xa0" "b\xabq r\xbb", "\xa0 ", "\xab\xbb", nullptr, false), (Tokens{"a", "b", "q r"}));
}

TEST(StringSplit, ReplaceAllFromDictionaryInKeyOrder)
{
    Zorlin::CAssocArray<CString> fields;
    fields["{a}"] = CString("1");
    fields["{B}"] = CString("{a}");
    CString page("{a}{B}{b}");
    // Key by key in insertion order, each replaced as exact text: the value
    // put in for {B} is not revisited by the earlier key {a}.
    EXPECT_EQ(page.ReplaceAll(fields), 2);
    // "{b}" is left untouched because keys match with case.
    EXPECT_EQ(Str(page), "1{a}{b}");
}

// ---------------------------------------------------------------- differential

// Reference behaviour on std::string, written from the documented rules.
struct SModel {
    // A negative index counts from the end by adding the length.
    static int Adj(int i, int len) { return i < 0 ? i + len : i; }

    // Clamps from to 0 and to to the last index, returning empty when they cross.
    static std::string Mid(const std::string& s, int from, int to)
    {
        int len = static_cast<int>(s.size());
        from = std::max(0, Adj(from, len));
        to = std::min(len - 1, Adj(to, len));
        return from > to ? std::string() : s.substr(from, to - from + 1);
    }

    // Mirrors CString::ReplaceAll: nothing when the find text is empty or longer than s, and
    // scanning resumes after each inserted text.
    static int ReplaceAll(std::string& s, const std::string& find, const std::string& with)
    {
        if (find.empty() || s.size() < find.size())
            return 0;
        int count = 0;
        size_t pos = 0;
        while (pos < s.size()) {
            if (s.compare(pos, find.size(), find) == 0) {
                s.replace(pos, find.size(), with);
                pos += with.size();
                ++count;
            } else {
                ++pos;
            }
        }
        return count;
    }

    // Stops at index 1, so both "not found" and "found only at 0" give 0.
    static int ReverseFind(const std::string& s, char c)
    {
        for (int i = static_cast<int>(s.size()) - 1; i >= 1; --i)
            if (s[i] == c)
                return i;
        return 0;
    }

    // Candidates run only up to len - 2 (p < to), matching CString's exclusive upper bound for to
    // = -1.
    static bool FindText(const std::string& s, const std::string& t, int from, int* pos)
    {
        int len = static_cast<int>(s.size());
        int to = len - 1;
        from = std::max(0, Adj(from, len));
        for (int p = from; p < to; ++p) {
            // compare alone accepts a shorter tail, so the size check rejects matches that would
            // run past the end.
            if (s.compare(p, t.size(), t) == 0 && p + t.size() <= s.size()) {
                *pos = p;
                return true;
            }
        }
        return false;
    }
};

class CDifferential {
public:
    // Six slots start empty in both vectors; the CStrings have capacity 0.
    explicit CDifferential(unsigned seed) : m_rng(seed), m_strings(6), m_models(6) {}

    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            Step();
            // Every slot is checked, not only the one changed, so a write leaking through a shared
            // block shows up elsewhere.
            for (size_t k = 0; k < m_strings.size(); ++k) {
                const CString& s = m_strings[k];
                ASSERT_EQ(s.GetLength(), static_cast<int>(m_models[k].size())) << "step " << i << " op " << m_lastOp;
                ASSERT_EQ(Str(s), m_models[k]) << "step " << i << " op " << m_lastOp;
                ASSERT_EQ(s.GetText()[s.GetLength()], '\0');
                // A string without a block is exempt. Any allocated block must hold the length
                // plus 17.
                if (s.GetCapacity() > 0) {
                    ASSERT_LE(s.GetLength() + 17, s.GetCapacity());
                }
            }
        }
    }

private:
    int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // Mixes cases, spaces and '<' '>' so that Trim, case changes, comparisons and searches meet
    // varied input.
    char RandChar() { return "abcAB .<>x1"[Rand(0, 10)]; }
    std::string RandText(int maxLen)
    {
        std::string t(static_cast<size_t>(Rand(0, maxLen)), ' ');
        for (char& c : t)
            c = RandChar();
        return t;
    }
    int Slot() { return Rand(0, static_cast<int>(m_strings.size()) - 1); }
    // Ranges from -len to len - 1, and never above 0 when the string is empty.
    int Index(int len) { return Rand(-len, std::max(0, len - 1)); } // negative forms too

    void Step()
    {
        int k = Slot();
        CString& s = m_strings[k];
        std::string& m = m_models[k];
        int len = static_cast<int>(m.size());
        // Picks one of the 24 operations in the switch below; the value is kept for failure
        // messages.
        m_lastOp = Rand(0, 23);
        switch (m_lastOp) {
        case 0: { char c = RandChar(); s.Append(c); m += c; break; }
        case 1: { std::string t = RandText(40); s.Append(t.c_str()); m += t; break; }
        // The model text is copied first, so when j == k the old text is appended.
        case 2: { int j = Slot(); std::string copy = m_models[j]; s.Append(m_strings[j]); m += copy; break; }
        case 3: { int j = Slot(); s = m_strings[j]; m = m_models[j]; break; }
        case 4: { std::string t = RandText(20); s.Assign(t.c_str()); m = t; break; }
        // A negative n keeps len + n characters (not below 0). An n at or past the length changes
        // nothing.
        case 5: { int n = Rand(-3, len + 3); s.Truncate(n); int keep = n < 0 ? std::max(0, n + len) : n; if (keep < len) m.resize(keep); break; }
        case 6: { int a = Index(len), b = Rand(-len, len + 2); s = s.Mid(a, b); m = SModel::Mid(m, a, b); break; }
        case 7: {
            int pos = Rand(0, len);
            int j = Slot();
            std::string ins = m_models[j];
            s.Insert(pos, m_strings[j]);
            m.insert(static_cast<size_t>(pos), ins);
            break;
        }
        case 8:
            if (len > 0) {
                // b can be a - 1, an empty range. Delete must then remove nothing, and in case 9
                // the replace becomes an insertion at a.
                int a = Rand(0, len - 1), b = Rand(a == 0 ? 0 : a - 1, len - 1);
                s.Delete(a, b);
                if (b >= a)
                    m.erase(a, b - a + 1);
            }
            break;
        case 9:
            if (len > 0) {
                int a = Rand(0, len - 1), b = Rand(a == 0 ? 0 : a - 1, len - 1);
                std::string t = RandText(6);
                s.Replace(a, b, CString(t.c_str()));
                m.replace(a, b - a + 1, t);
            }
            break;
        case 10: { char a = RandChar(), b = RandChar(); s.Replace(a, b); std::replace(m.begin(), m.end(), a, b); break; }
        case 11: {
            std::string f = RandText(3), w = RandText(4);
            int got = s.ReplaceAll(f.c_str(), w.c_str());
            ASSERT_EQ(got, SModel::ReplaceAll(m, f, w));
            break;
        }
        // Both sides use ASCII-only input here, so std::toupper on unsigned char matches
        // MakeUpper.
        case 12: s.MakeUpper(); for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c))); break;
        case 13: s.MakeLower(); for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c))); break;
        case 14: {
            s.Trim();
            size_t b = m.find_first_not_of(' ');
            m = b == std::string::npos ? std::string() : m.substr(b, m.find_last_not_of(' ') - b + 1);
            break;
        }
        // Padding with '#' matches std::string::resize; shrinking drops the tail.
        case 15: { int n = Rand(0, len + 10); s.SetLength(n, true, '#'); m.resize(n, '#'); break; }
        case 16: { int v = Rand(-100000, 100000); s.Append(v); m += std::to_string(v); break; }
        case 17: {
            std::string t = RandText(5);
            int v = Rand(0, 999);
            s.AppendFormat("[%s:%03d]", t.c_str(), v);
            char buf[64];
            std::snprintf(buf, sizeof buf, "[%s:%03d]", t.c_str(), v);
            m += buf;
            break;
        }
        case 18: { CString copy(s); copy.Append('!'); copy.MakeUpper(); break; } // must not leak into s
        case 19: { char c = RandChar(); ASSERT_EQ(s.ReverseFind(c), SModel::ReverseFind(m, c)); break; }
        case 20: {
            char c = RandChar();
            int from = Rand(0, len + 2);
            size_t p = m.find(c, static_cast<size_t>(std::min(from, len)));
            // From at or past the end returns from itself; otherwise it returns the first index
            // or, when absent, len.
            int expect = from >= len ? from : (p == std::string::npos ? len : static_cast<int>(p));
            ASSERT_EQ(s.Find(c, from), expect);
            break;
        }
        case 21: {
            std::string t = RandText(3);
            int from = Rand(0, len);
            int got = -1, want = -1;
            bool found = s.Find(CString(t.c_str()), &got, from, -1);
            ASSERT_EQ(found, SModel::FindText(m, t, from, &want));
            // Positions are compared only when both found a match.
            if (found) {
                ASSERT_EQ(got, want);
            }
            break;
        }
        case 22: {
            int j = Slot();
            ASSERT_EQ(s == m_strings[j], m == m_models[j]);
            // The ASCII alphabet keeps CString's operator< in step with std::string's
            // lexicographic order.
            ASSERT_EQ(s < m_strings[j], m < m_models[j]);
            break;
        }
        // CString(tmp, tmp) concatenates the two, doubling the text. Doubling past 4000 cuts both
        // sides to 100.
        case 23: { CString tmp(s); s = CString(tmp, tmp); m += m; if (m.size() > 4000) { s.Truncate(100); m.resize(100); } break; }
        }
        // Caps every slot's size so both sides stay at most 4000 characters, cut back to 1000.
        if (m.size() > 4000) {
            s.Truncate(1000);
            m.resize(1000);
        }
    }

    std::mt19937 m_rng;
    std::vector<CString> m_strings;
    std::vector<std::string> m_models;
    int m_lastOp = -1;
};

TEST(StringDifferential, RandomOperationsMatchStdString)
{
    for (unsigned seed : {1u, 2u, 3u, 20240601u}) {
        CDifferential run(seed);
        run.Run(5000);
        // Fatal assertions only leave Step or Run, so later seeds are skipped once one has failed.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
