/*
 * Collects one request from bytes that arrive in pieces. append caps the buffer one byte past
 * maxSize. Until the blank line, readHead scans complete lines, resuming where the last piece
 * stopped, and enforces the head's size and line count, plus the strict line rules when they are
 * set. At the blank line, parseHead splits the request line and the header lines and fixes the
 * body's start and length, and checkBody then waits for that many bytes. Every failure goes
 * through fail, which records the status, drops the buffer and makes later appends return at once.
 */
#include "HttpRequestReader.h"

#include "HttpFields.h"

#include <algorithm>

namespace {
// Spaces and tabs count as well as CR and LF, so any leading run of these four is dropped before
// the request line.
bool isBlank(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

bool isDigits(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum class Version { Malformed, Http1, Other };

// RFC 9112, 2.3: "HTTP/" DIGIT "." DIGIT; a later major version alone ("HTTP/2") is told apart.
Version versionOf(const QByteArray& text)
{
    // Examples: "HTTP/1.1" is Http1; "HTTP/2" and "HTTP/3.0" are Other, answered with 505;
    // "HTTP/1.10" and "HTTP/1" are Malformed.
    const QList<QByteArray> numbers = text.mid(5).split('.');
    if (!text.startsWith("HTTP/") || numbers.size() > 2 || !std::all_of(numbers.begin(), numbers.end(), isDigits))
        return Version::Malformed;
    if (numbers.first() != "1")
        return Version::Other;
    return numbers.size() == 2 && numbers.last().size() == 1 ? Version::Http1 : Version::Malformed;
}

QByteArray withoutCarriageReturn(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}
} // namespace

HttpRequestReader::HttpRequestReader(qint64 maxSize)
    : m_maxSize(maxSize)
{
}

HttpRequestReader::State HttpRequestReader::append(const QByteArray& bytes)
{
    if (m_state != State::Incomplete)
        return m_state;
    // Blank lines before the request line are tolerated, as RFC 9112 asks, in one pass and without keeping them.
    int from = 0;
    // This runs only while nothing is kept and strict lines are off. In strict mode a leading line
    // end is kept, and as a blank first line it fails the request-line check with 400.
    if (m_buffer.isEmpty() && m_maxLineSize == 0) {
        while (from < bytes.size() && isBlank(bytes.at(from)))
            ++from;
    }
    // Bytes past the limit matter only when the request has not ended before it.
    const qint64 room = std::max<qint64>(0, m_maxSize + 1 - m_buffer.size());
    m_buffer += bytes.mid(from, int(std::min<qint64>(room, bytes.size() - from)));
    const State state = headersComplete() ? checkBody() : readHead();
    if (state == State::Incomplete && m_buffer.size() > m_maxSize)
        return fail(413, QStringLiteral("The request is larger than %1 bytes").arg(m_maxSize));
    return state;
}

HttpRequestReader::State HttpRequestReader::readHead()
{
    // Line by line from where the last piece ended: the blank line may be split across pieces.
    int lineStart = m_scanFrom;
    // Each pass takes one whole line, and lineStart moves past its LF, so the loop stops at the
    // first unfinished line.
    for (int end = m_buffer.indexOf('\n', lineStart); end >= 0; end = m_buffer.indexOf('\n', lineStart)) {
        // A line holding only a CR counts as blank, so both CRLF CRLF and LF LF end the head.
        const bool blank = end == lineStart || (end == lineStart + 1 && m_buffer.at(lineStart) == '\r');
        if (m_maxLineSize > 0 && checkStrictLine(lineStart, end) == State::Failed)
            return m_state;
        lineStart = end + 1;
        // end < MaxHeadSize keeps the head, up to its last LF, under 64 KiB; a blank line found
        // later fails with 431 on the next line.
        if (blank && end < MaxHeadSize) {
            m_bodyStart = lineStart;
            const State head = parseHead(m_buffer.left(end));
            return head == State::Failed ? head : checkBody();
        }
        // m_headLines counts the request line too, so one request line plus MaxHeaderLines header
        // lines fit, and the next non-blank line fails.
        if (blank || ++m_headLines > MaxHeaderLines + 1)
            return failHeadTooLarge();
    }
    // The next append resumes at the unfinished line rather than rescanning the whole buffer.
    m_scanFrom = lineStart;
    if (m_buffer.size() > MaxHeadSize)
        return failHeadTooLarge();
    // Told at once, not when the line ends: a line of cookies may be long.
    if (m_maxLineSize > 0 && m_buffer.size() - lineStart > m_maxLineSize + 1)
        return checkStrictLine(lineStart, m_buffer.size());
    return m_state;
}

HttpRequestReader::State HttpRequestReader::checkStrictLine(int start, int end)
{
    // The CR is not counted against the limit. With maxLineSize 8, "Host: ab\r\n" passes and
    // "Host: abc\r\n" fails with 431; a line still open (end == size) never counts as ending with
    // CRLF.
    const bool crlf = end > start && end < m_buffer.size() && m_buffer.at(end - 1) == '\r';
    if (end - start - (crlf ? 1 : 0) > m_maxLineSize)
        return fail(431, QStringLiteral("A line of the request head is longer than %1 bytes").arg(m_maxLineSize));
    if (!crlf)
        return fail(400, QStringLiteral("A line of the request head does not end with CR LF"));
    return m_state;
}

HttpRequestReader::State HttpRequestReader::failHeadTooLarge()
{
    return fail(431, QStringLiteral("The request head is larger than %1 bytes or %2 header lines")
                         .arg(MaxHeadSize)
                         .arg(MaxHeaderLines));
}

HttpRequestReader::State HttpRequestReader::parseHead(const QByteArray& head)
{
    // Trimming drops the last header's line end; lines are split on LF and each loses its CR
    // below.
    const QList<QByteArray> lines = head.trimmed().split('\n');
    const QList<QByteArray> requestLine = withoutCarriageReturn(lines.first()).split(' ');
    // Two parts are a request line without a version, which is taken as HTTP/1. A double space
    // adds an empty part and fails on the part count or on the empty target.
    if (requestLine.size() < 2 || requestLine.size() > 3)
        return fail(400, QStringLiteral("The request line is not 'METHOD target HTTP/1.1'"));
    m_method = requestLine.at(0).trimmed();
    m_target = requestLine.at(1).trimmed();
    const Version version = requestLine.size() == 3 ? versionOf(requestLine.at(2).trimmed()) : Version::Http1;
    if (!HttpFields::isToken(m_method) || m_target.isEmpty() || !HttpFields::isValue(m_target)
        || version == Version::Malformed)
        return fail(400, QStringLiteral("The request line is not 'METHOD target HTTP/1.1'"));
    if (version == Version::Other)
        return fail(505, QStringLiteral("Only HTTP/1.x is served"));

    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutCarriageReturn(lines.at(i));
        const int colon = line.indexOf(':');
        // Folded continuation lines are obsolete and ambiguous: refused, not joined.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t'))
            return fail(400, QStringLiteral("Header line %1 is not 'Name: value'").arg(i));
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        // A stray carriage return would start a header of its own upstream.
        if (!HttpFields::isToken(name) || !HttpFields::isValue(value))
            return fail(400, QStringLiteral("Header line %1 has an invalid name or value").arg(i));
        m_headers.append({name, value});
    }

    // Any Transfer-Encoding header fails with 411, whatever its value.
    if (!header("Transfer-Encoding").isNull())
        return fail(411, QStringLiteral("Request bodies must come with Content-Length"));
    // Two of them would let the Host check and the forwarded request, or two
    // readers of the body, each take a different one.
    for (const QByteArray name : {"Host", "Content-Length"}) {
        // Names are compared without case, so "host" and "HOST" count as two Host headers.
        if (headerValues(name).size() > 1)
            return fail(400, QStringLiteral("More than one %1 header").arg(QString::fromLatin1(name)));
    }
    const QByteArray length = header("Content-Length");
    if (!length.isNull()) {
        // isDigits rejects signs, spaces and an empty value; a number too large for qint64 makes
        // ok false and is refused with 413.
        if (!isDigits(length))
            return fail(400, QStringLiteral("Content-Length is not a number of bytes"));
        bool ok = false;
        m_contentLength = length.toLongLong(&ok);
        // The body may use only what maxSize leaves after the head: with maxSize 10485760 and the
        // body at offset 300, the limit is 10485460 bytes.
        if (!ok || m_contentLength > m_maxSize - m_bodyStart)
            return fail(413, QStringLiteral("The request is larger than %1 bytes").arg(m_maxSize));
    }
    return m_state;
}

HttpRequestReader::State HttpRequestReader::checkBody()
{
    // Without Content-Length the length stays 0, so the request completes as soon as the head
    // ends.
    if (m_buffer.size() - m_bodyStart >= m_contentLength)
        m_state = State::Complete;
    return m_state;
}

HttpRequestReader::State HttpRequestReader::fail(int status, const QString& text)
{
    m_state = State::Failed;
    m_errorStatus = status;
    m_errorText = text;
    // Clearing the buffer frees its memory at once; bufferedSize then reports 0 and body stays
    // empty.
    m_buffer.clear();
    return m_state;
}

QByteArray HttpRequestReader::header(const QByteArray& name) const
{
    for (const Header& h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

QList<QByteArray> HttpRequestReader::headerValues(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const Header& h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(h.second);
    }
    return values;
}

QByteArray HttpRequestReader::body() const
{
    if (m_state != State::Complete)
        return QByteArray();
    // Bytes after the body (a stray line end) are not part of this request.
    return m_buffer.mid(m_bodyStart, int(m_contentLength));
}

QByteArray HttpRequestReader::errorReason() const
{
    // This file fails with 400, 411, 413, 431 or 505; 400 takes the default phrase.
    switch (m_errorStatus) {
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Bad Request";
    }
}
