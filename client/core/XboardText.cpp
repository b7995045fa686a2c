/*
 * Text helpers for the engine dialogue. CLineWords records where a line's blank-separated words
 * lie in the shared text, and the split functions call CString::Split with command or feature
 * separators. The other functions test move lines, take text after a blank or a colon, clean
 * engine text for display and build the level command. ShownEngineText and IsBlankEngineText share
 * kMostShown and treat the same characters as blanks.
 */
#include "client/core/XboardText.h"

#include <cctype>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <string>

using Zorlin::CArray;
using Zorlin::CString;

namespace {

// BEL and BS also count as blanks between command words.
const char kCommandBlanks[] = " \t\n\r\v\f\a\b";

} // namespace

CLineWords::CLineWords(const CString& line) : m_line(line)
{
    const char* text = line.GetText();
    const int length = line.GetLength();
    int at = 0;
    // Each pass skips blanks and takes one word. Only ' ' separates words, so a tab stays inside
    // one.
    for (;;) {
        while (at < length && text[at] == ' ')
            ++at;
        if (at >= length)
            break;
        const int start = at;
        while (at < length && text[at] != ' ')
            ++at;
        // For "a b c d e": the first three words keep their offsets, the last pair holds "e", and
        // m_count is 5.
        if (m_count < 3) {
            m_start[m_count] = start;
            m_end[m_count] = at;
        }
        m_lastStart = start;
        m_lastEnd = at;
        ++m_count;
    }
}

bool CLineWords::Find(int i, int& start, int& length) const
{
    // -1 gives the last word even on a line of one or two words; it fails on an empty line.
    if (i == -1 && m_count > 0) {
        start = m_lastStart;
        length = m_lastEnd - m_lastStart;
        return true;
    }
    // Words from the fourth on are counted but not kept, so asking for them fails.
    if (i < 0 || i >= m_count || i >= 3)
        return false;
    start = m_start[i];
    length = m_end[i] - m_start[i];
    return true;
}

CString CLineWords::Get(int i) const
{
    int start = 0, length = 0;
    CString word;
    if (Find(i, start, length))
        word.Append(m_line.GetText() + start, length);
    return word;
}

bool CLineWords::IsNoCase(int i, const char* text) const
{
    int start = 0, length = 0;
    if (!Find(i, start, length) || std::strlen(text) != size_t(length))
        return false;
    const char* word = m_line.GetText() + start;
    // Folds ASCII letters only; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (int k = 0; k < length; ++k)
        if (lower(word[k]) != lower(text[k]))
            return false;
    return true;
}

bool CLineWords::Is(int i, const char* text) const
{
    int start = 0, length = 0;
    // Lengths are compared first, so memcmp reads only within the word.
    return Find(i, start, length) && std::strlen(text) == size_t(length) &&
           std::memcmp(m_line.GetText() + start, text, size_t(length)) == 0;
}

int SplitCommandWords(const CString& line, CArray<CString>& words)
{
    return line.Split(words, kCommandBlanks, "\"\"", nullptr, false);
}

CString FirstCommandWord(const CString& line)
{
    const char* text = line.GetText();
    const int length = line.GetLength();
    // As Split finds it: blanks skipped, a quoted word up to its closing
    // quote (or the end), a plain one up to a blank or a quote.
    auto isBlank = [](char c) { return c != '\0' && std::strchr(kCommandBlanks, c) != nullptr; };
    int at = 0;
    while (at < length && isBlank(text[at]))
        ++at;
    CString word;
    if (at >= length)
        return word;
    int start = at, end = at;
    // An unclosed quote runs to the end: "\"go on" gives "go on". A plain word stops at a quote:
    // "ab\"c" gives "ab".
    if (text[at] == '"') {
        start = end = at + 1;
        while (end < length && text[end] != '"')
            ++end;
    } else {
        while (end < length && !isBlank(text[end]) && text[end] != '"')
            ++end;
    }
    word.Append(text + start, end - start);
    return word;
}

int SplitFeatureWords(const CString& line, CArray<CString>& words)
{
    return line.Split(words, "= \t\r\n", "\"\"", nullptr, false);
}

bool IsMoveNumberWord(const CString& word)
{
    if (word.IsEmpty() || !std::isdigit(static_cast<unsigned char>(word[0])))
        return false;
    // atoi reads the leading digits: "12..." gives 12 and "007" gives 7, both accepted, while "0."
    // gives 0 and is rejected.
    return std::atoi(word.GetText()) != 0;
}

bool IsMoveLine(const CLineWords& words)
{
    if (words.IsNoCase(0, "move"))
        return true;
    // Checked first: most lines that start with a number are thinking.
    return words.GetCount() >= 2 && words.Is(1, "...") && IsMoveNumberWord(words.Get(0));
}

CString AfterFirstBlank(const CString& text)
{
    int at = text.Find(' ', 0);
    // A blank in the last place gives an empty result, since nothing follows it.
    if (at >= text.GetLength())
        return CString();
    CString out;
    out.Append(text.GetText() + at + 1, text.GetLength() - at - 1);
    return out;
}

CString AfterFirstColon(const CString& text)
{
    int at = text.Find(':', 0);
    if (at >= text.GetLength())
        return text;
    CString out;
    out.Append(text.GetText() + at + 1, text.GetLength() - at - 1);
    return out;
}

namespace {

const int kMostShown = 300;

bool IsShownAsBlank(char c)
{
    return static_cast<unsigned char>(c) < ' ' || c == ' ' || c == 0x7f;
}

} // namespace

CString ShownEngineText(const CString& text)
{
    CString out;
    // A text of 500 bytes is cut to 300, moved back while byte 300 is a UTF-8 continuation byte,
    // so the cut falls at the start of a character.
    int length = text.GetLength() < kMostShown ? text.GetLength() : kMostShown;
    // Not inside a UTF-8 sequence.
    while (length < text.GetLength() && length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80)
        --length;
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        // Tabs, line breaks and DEL become blanks; every other byte, UTF-8 included, is kept.
        out.Append(static_cast<unsigned char>(c) < ' ' || c == 0x7f ? ' ' : c);
    }
    out.Trim();
    // "..." is added after Trim and only when the text was cut.
    if (length < text.GetLength())
        out.Append("...");
    return out;
}

bool IsBlankEngineText(const CString& text)
{
    // A longer text is shown cut, with "...".
    if (text.GetLength() > kMostShown)
        return false;
    // Checks the same characters that ShownEngineText turns into blanks, plus the blank itself.
    for (int i = 0; i < text.GetLength(); ++i)
        if (!IsShownAsBlank(text[i]))
            return false;
    return true;
}

int ReadSettingNumber(const CString& text)
{
    // No leading digits give 0, a negative value gives 0, and a value past int is held at INT_MAX.
    long value = std::strtol(text.GetText(), nullptr, 10);
    if (value < 0)
        return 0;
    return value > INT_MAX ? INT_MAX : int(value);
}

CString MakeLevelCommand(const CString& moves, const CString& seconds)
{
    int total = ReadSettingNumber(seconds);
    CString out;
    // Moves "40" and seconds "90" give "level 40 1:30 0\n"; seconds "300" give "5:0", since the
    // seconds are not padded.
    out.AppendFormat("level %i %i:%i 0\n", ReadSettingNumber(moves), total / 60, total % 60);
    return out;
}
