/*
 * Collects raw bytes from a stream into complete text lines, which are handed out one at a time.
 * Feed appends bytes and counts each newline. A line longer than kMaxLine is cut there, and its
 * rest is dropped up to the next newline. FinishInput closes a last line that has no newline, and
 * TakeLine removes the oldest line without its CR. m_start marks where untaken text begins,
 * m_scanned counts the bytes of the current unfinished line, and Compact reclaims the taken prefix
 * after each TakeLine.
 */
#include "client/core/LineAccumulator.h"

#include <cstring>

using Zorlin::CString;

void CLineAccumulator::Feed(const char* data, int size)
{
    // Whole runs up to a line end are copied at once: an engine may write
    // megabytes of thinking between two moves.
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        if (m_dropping) {
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!lineEnd)
                return;
            // The newline that ends a dropped line is discarded as well, since the cut already
            // supplied that line's end.
            m_dropping = false;
            p = lineEnd + 1;
            continue;
        }
        // The search for a line end covers only what the current line may still take, so an
        // over-long line is cut exactly at kMaxLine bytes. For example, with kMaxLine 10 and 6
        // bytes already scanned, only the next 4 bytes are searched.
        const int room = kMaxLine - m_scanned;
        const int span = end - p < room ? int(end - p) : room;
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(span)));
        if (lineEnd) {
            m_buffer.Append(p, int(lineEnd - p) + 1);
            ++m_lineCount;
            m_scanned = 0;
            p = lineEnd + 1;
            continue;
        }
        m_buffer.Append(p, span);
        m_scanned += span;
        p += span;
        if (m_scanned >= kMaxLine) {
            // Cut an over-long line here; what follows up to its end goes.
            m_buffer.Append('\n');
            ++m_lineCount;
            m_scanned = 0;
            m_dropping = true;
        }
    }
}

void CLineAccumulator::FinishInput()
{
    if (m_scanned > 0) {
        m_buffer.Append('\n');
        ++m_lineCount;
        m_scanned = 0;
    }
}

bool CLineAccumulator::TakeLine(CString& line)
{
    if (m_lineCount == 0)
        return false;
    // Every counted line ends with a newline stored after m_start, so Find is expected to land
    // inside the buffer.
    int end = m_buffer.Find('\n', m_start);
    if (end >= m_buffer.GetLength()) {
        m_lineCount = 0; // cannot happen; keep the counts honest
        return false;
    }
    int stop = end;
    // A CRLF line loses its CR; the stop > m_start test keeps an empty line from reaching back
    // before its own start.
    if (stop > m_start && m_buffer[stop - 1] == '\r')
        --stop;
    line.Truncate(0);
    line.Append(m_buffer.GetText() + m_start, stop - m_start);
    m_start = end + 1;
    --m_lineCount;
    Compact();
    return true;
}

bool CLineAccumulator::Contains(const char* text) const
{
    int n = int(std::strlen(text));
    const char* begin = m_buffer.GetText() + m_start;
    const char* end = m_buffer.GetText() + m_buffer.GetLength();
    // Only untaken text is searched, including an unfinished line, so a match may span a line end.
    for (const char* p = begin; p + n <= end; ++p)
        if (std::memcmp(p, text, size_t(n)) == 0)
            return true;
    return false;
}

void CLineAccumulator::Clear()
{
    m_buffer = "";
    m_start = 0;
    m_lineCount = 0;
    m_scanned = 0;
    m_dropping = false;
}

void CLineAccumulator::Compact()
{
    // The block is kept: the next bytes fill it again.
    const int length = m_buffer.GetLength();
    if (m_start == length) {
        m_buffer.Truncate(0);
        m_start = 0;
    } else if (m_start > 4096 && m_start * 2 > length) {
        char* text = m_buffer.GetBuffer();
        std::memmove(text, text + m_start, size_t(length - m_start));
        m_buffer.Truncate(length - m_start);
        m_start = 0;
    }
}
