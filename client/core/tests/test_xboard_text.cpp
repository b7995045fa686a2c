// The pieces of engine text handling: gathering lines from pieces of
// output, and splitting and classifying what engines write.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "client/core/HtmlText.h"
#include "client/core/LineAccumulator.h"
#include "client/core/XboardText.h"

using Zorlin::CArray;
using Zorlin::CString;

namespace {

// Runs one of the splitting functions over a C string and returns its words as std::string, so
// whole splits compare in one EXPECT_EQ; the split's own return value is not checked.
std::vector<std::string> Words(int (*split)(const CString&, CArray<CString>&), const char* line)
{
    CArray<CString> words;
    split(CString(line), words);
    std::vector<std::string> out;
    for (int i = 0; i < words.GetCount(); ++i)
        out.push_back(words.GetAt(i)->GetText());
    return out;
}

// Splits the line into blank-separated words with CLineWords before IsMoveLine classifies it.
bool MoveLine(const char* line)
{
    return IsMoveLine(CLineWords(CString(line)));
}

} // namespace

TEST(LineAccumulator, AnySplitOfTheBytesGivesTheSameLines)
{
    // The text mixes a CRLF end, a bare LF end, an empty line and a last line with no end, so each
    // kind must come out the same however the bytes are cut.
    const std::string text = "feature done=1\r\nmove e2e4\n\nTell: <hi>\nlast without end";
    const std::vector<std::string> expected = { "feature done=1", "move e2e4", "", "Tell: <hi>", "last without end" };
    // A fixed seed keeps every round's cuts the same from run to run, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        CLineAccumulator lines;
        std::vector<std::string> got;
        size_t at = 0;
        while (at < text.size()) {
            // Pieces run from 1 to 7 bytes, so a cut can fall between the \r and \n of the CRLF
            // pair.
            size_t n = 1 + random() % 7;
            // The last piece is clamped so Feed never reads past the end of the text.
            n = std::min(n, text.size() - at);
            lines.Feed(text.data() + at, int(n));
            at += n;
            CString line;
            while (lines.TakeLine(line))
                got.push_back(line.GetText());
        }
        // The unended last line is still held, not given out as a line, yet Contains already sees
        // its bytes.
        EXPECT_FALSE(lines.HasLine());
        EXPECT_TRUE(lines.Contains("without"));
        lines.FinishInput();
        CString line;
        while (lines.TakeLine(line))
            got.push_back(line.GetText());
        // The CRLF line arrives without its \r and the empty line is kept.
        ASSERT_EQ(got, expected) << "round " << round;
        EXPECT_EQ(lines.GetPendingSize(), 0);
    }
}

TEST(LineAccumulator, OverlongLinesAreCutAtTheBoundAndTheirRestDropped)
{
    CLineAccumulator lines;
    // The flood is 2 × kMaxLine + 10 bytes, so the cut falls inside one 1000-byte piece and the
    // rest of the line spans later pieces.
    std::string flood(CLineAccumulator::kMaxLine * 2 + 10, 'x');
    flood += "\nok\n";
    // Fed in pieces, as a pipe gives them: the cut holds across pieces.
    for (size_t at = 0; at < flood.size(); at += 1000)
        lines.Feed(flood.data() + at, int(std::min<size_t>(1000, flood.size() - at)));
    std::vector<size_t> lengths;
    CString line;
    while (lines.TakeLine(line))
        lengths.push_back(size_t(line.GetLength()));
    // Only kMaxLine bytes of the flood survive as a line, and the kMaxLine + 10 bytes after the
    // cut are dropped rather than given out as further lines.
    EXPECT_EQ(lengths, (std::vector<size_t>{ size_t(CLineAccumulator::kMaxLine), 2u }));
    EXPECT_EQ(lines.GetPendingSize(), 0);
    // A megabyte without a line end never holds more than one line's worth.
    std::string endless(1 << 20, 'y');
    lines.Feed(endless.data(), int(endless.size()));
    // The bound holds even for a single Feed far larger than a line.
    EXPECT_LE(lines.GetPendingSize(), CLineAccumulator::kMaxLine + 1);
}

TEST(XboardText, WordsSplitTheWaysTheDialogueNeeds)
{
    const CLineWords blanks(CString("  move\te2e4  x  MOVE  last "));
    EXPECT_EQ(blanks.GetCount(), 4);
    // The tab stays inside this word, so only spaces split a CLineWords line.
    EXPECT_EQ(blanks.Get(0), "move\te2e4");
    EXPECT_EQ(blanks.Get(1), "x");
    EXPECT_EQ(blanks.Get(2), "MOVE");
    // A negative index counts from the end, so -1 is the last word.
    EXPECT_EQ(blanks.Get(-1), "last");
    EXPECT_EQ(blanks.Get(3), "");
    // IsNoCase ignores case but still compares the whole word, so "move\te2e4" does not match
    // "move".
    EXPECT_TRUE(blanks.IsNoCase(2, "move"));
    EXPECT_FALSE(blanks.Is(2, "move"));
    EXPECT_FALSE(blanks.IsNoCase(0, "move"));
    EXPECT_EQ(CLineWords(CString("   ")).GetCount(), 0);
    EXPECT_EQ(CLineWords(CString("   ")).Get(-1), "");
    // The first command word is the first word of the whole split, however
    // the line starts.
    for (const char* line : { "tellics\tsay \"two words\"", "  \a\bfeature done=1", "\"quoted first\" x", "\"open",
                              "pong\"7\"", "", " \t ", "12 34 1520 e2e4" }) {
        CArray<CString> words;
        // The lines include a leading bell and backspace, quoted and unclosed quotes, a quote
        // inside a word, and empty or blank-only lines.
        SplitCommandWords(CString(line), words);
        EXPECT_EQ(FirstCommandWord(CString(line)), words.GetCount() > 0 ? *words.GetAt(0) : CString()) << line;
    }
    // Tabs and control characters split words, quotes group "two words" into one, and the trailing
    // \r leaves no word behind.
    EXPECT_EQ(Words(SplitCommandWords, "tellics\tsay \"two words\"\a\bend\r"),
              (std::vector<std::string>{ "tellics", "say", "two words", "end" }));
    // Feature words also split at '=', and the empty quoted value egt="" still gives an empty
    // word.
    EXPECT_EQ(Words(SplitFeatureWords, "feature myname=\"Fairy-Max 5.0b\" egt=\"\" done=1"),
              (std::vector<std::string>{ "feature", "myname", "Fairy-Max 5.0b", "egt", "", "done", "1" }));
    EXPECT_EQ(AfterFirstBlank(CString("tellics say hello there")), "say hello there");
    // With no blank there is nothing after it, so the result is empty.
    EXPECT_EQ(AfterFirstBlank(CString("alone")), "");
    EXPECT_EQ(AfterFirstColon(CString("My move is : e7e5")), " e7e5");
    // With no colon the whole line comes back unchanged.
    EXPECT_EQ(AfterFirstColon(CString("no colon")), "no colon");
}

TEST(XboardText, MoveLinesAreMoveOrNumberThenDots)
{
    EXPECT_TRUE(MoveLine("move e2e4"));
    EXPECT_TRUE(MoveLine("MOVE e2e4"));
    EXPECT_TRUE(MoveLine("12. ... Nf6"));
    EXPECT_TRUE(MoveLine("3 ... e7e5"));
    // A move number of 0 does not count, and "1. e2e4" fails because no dots word follows the
    // number.
    EXPECT_FALSE(MoveLine("0 ... e7e5"));
    EXPECT_FALSE(MoveLine("1. e2e4"));
    EXPECT_FALSE(MoveLine("My move is : e7e5"));
    EXPECT_FALSE(MoveLine("Illegal move: e2e5"));
    EXPECT_FALSE(MoveLine(""));
    EXPECT_TRUE(IsMoveNumberWord(CString("40.")));
    EXPECT_FALSE(IsMoveNumberWord(CString("e4")));
}

TEST(XboardText, LevelCommandsAreAlwaysWellFormed)
{
    // Seconds are written as minutes:seconds, so 300 gives 5:0 and 90 gives 1:30.
    EXPECT_EQ(MakeLevelCommand(CString("40"), CString("300")), "level 40 5:0 0\n");
    EXPECT_EQ(MakeLevelCommand(CString(""), CString("90")), "level 0 1:30 0\n");
    EXPECT_EQ(MakeLevelCommand(CString("abc"), CString("")), "level 0 0:0 0\n");
    EXPECT_EQ(MakeLevelCommand(CString("-3"), CString("-60")), "level 0 0:0 0\n");
    // The move count clamps to 2147483647, and 3661.9 seconds loses its fraction to give 61 × 60 +
    // 1, written 61:1.
    EXPECT_EQ(MakeLevelCommand(CString("99999999999"), CString("3661.9")), "level 2147483647 61:1 0\n");
}

TEST(XboardText, AnEnginesWordsAreShownPlainAndShort)
{
    // Here the tab and the trailing \x7f and \r are trimmed, and the inner \x01 becomes a space,
    // leaving two spaces.
    EXPECT_EQ(ShownEngineText(CString("\tbad\x01 config\x7f\r")), "bad  config");
    EXPECT_EQ(ShownEngineText(CString("")), "");
    // Cut at a character's start, never inside its UTF-8 bytes.
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "\xc3\xa9";
    std::string shown = ShownEngineText(CString(accents.c_str())).GetText();
    // 400 bytes of two-byte characters are cut at 300 bytes, which is 150 whole characters.
    EXPECT_EQ(shown, accents.substr(0, 300) + "...");
    std::string odd = "x" + accents;
    shown = ShownEngineText(CString(odd.c_str())).GetText();
    // With one extra byte in front, byte 300 falls inside a character, so the cut moves back to
    // 299.
    EXPECT_EQ(shown, odd.substr(0, 299) + "...");
}

TEST(HtmlText, MarkupFromOutsideShowsAsText)
{
    // All five of <, >, &, ' and " are escaped.
    EXPECT_EQ(EscapeHtml(CString("<a href='x'>Tom & \"Jerry\"</a>")),
              "&lt;a href=&#39;x&#39;&gt;Tom &amp; &quot;Jerry&quot;&lt;/a&gt;");
    EXPECT_EQ(EscapeHtml(CString("plain text")), "plain text");
    EXPECT_EQ(EscapeHtml(CString("")), "");
}
