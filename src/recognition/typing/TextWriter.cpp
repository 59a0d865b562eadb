/*
 * Static entry points reach the one XTextWriter in Writer, created by Init and destroyed by
 * Cleanup, and queue text, keys and stops on its TypingQueue. Typing holds a text as code points
 * with the range still to type. The base typeSome writes that whole range in one writeText call,
 * and the base finishTyping and releaseBorrowed report nothing left.
 */
#include "TextWriter.h"

#include "TypingQueue.h"
#include "XTextWriter.h"

#include <QDebug>

#include <algorithm>

TextWriter* TextWriter::Writer = nullptr;

namespace {
// A carriage return is a line break of its own (Return); before a line feed
// it is the same line break written the way of documents made on Windows.
QVector<uint> oneBreakPerLine(const QString& text)
{
    const QVector<uint> all = text.toUcs4();
    QVector<uint> characters;
    characters.reserve(all.size());
    for (int i = 0; i < all.size(); ++i) {
        // A \r is dropped only right before \n. Example: "a\r\nb\rc" → a, \n, b, \r, c.
        if (all[i] != '\r' || all.value(i + 1) != '\n')
            characters << all[i];
    }
    return characters;
}
} // namespace

TextWriter::Typing::Typing(unsigned long window, const QString& text, bool followsFocus)
    : window(window)
    , characters(oneBreakPerLine(text))
    , end(characters.size())
    , followsFocus(followsFocus)
{
}

int TextWriter::Typing::wordEnd(int from) const
{
    int at = from;
    // Leading spaces are skipped, then at most MaxWordAfterStop non-space characters, never past
    // end.
    while (at < end && QChar::isSpace(characters[at]))
        ++at;
    const int limit = std::min(end, at + TypingQueue::MaxWordAfterStop);
    while (at < limit && !QChar::isSpace(characters[at]))
        ++at;
    return at;
}

TextWriter::TextWriter()
    : typingQueue(new TypingQueue(this))
{
}

TextWriter::~TextWriter() = default;

int TextWriter::typeSome(Typing& typing)
{
    const QVector<uint> rest = typing.characters.mid(typing.next, typing.end - typing.next);
    if (!writeText(typing.window, QString::fromUcs4(rest.constData(), rest.size())))
        typing.failed = true;
    // next moves to end even when writing fails, so the typing ends; failed records the failure.
    typing.next = typing.end;
    return 0;
}

int TextWriter::finishTyping()
{
    return 0;
}

int TextWriter::releaseBorrowed(int)
{
    return 0;
}

void TextWriter::Init()
{
    if (!Writer)
        Writer = new XTextWriter;
}

void TextWriter::Cleanup()
{
    if (Writer) {
        // The queue is abandoned before borrowed keys are released, and both counts are logged
        // only when one is non-zero.
        const int dropped = Writer->queue()->abandon();
        const int unread = Writer->releaseBorrowed(EndingWaitMs);
        if (dropped + unread > 0)
            qWarning().noquote() << QStringLiteral("Typing ended with the program: %1 characters received were not "
                                                   "typed, %2 may not have reached the window as typed")
                                        .arg(dropped)
                                        .arg(unread);
    }
    delete Writer;
    // Cleared after deletion, so later static calls answer false or 0.
    Writer = nullptr;
}

bool TextWriter::WriteText(unsigned long window, QString text, bool inBackground)
{
    // False when no writer exists, before Init or after Cleanup.
    return Writer && Writer->queue()->addText(window, text, !inBackground);
}

bool TextWriter::WriteKey(unsigned long window, const HotKeyInfo& hotkey)
{
    return Writer && Writer->queue()->addKey(window, hotkey);
}

unsigned long TextWriter::GetFocusedWindow()
{
    return Writer ? Writer->getFocusedWindow() : 0;
}

bool TextWriter::GetWindowRect(unsigned long window, QRect* rect)
{
    return Writer && Writer->getWindowRect(window, rect);
}

void TextWriter::StopTyping(int droppedBefore)
{
    if (Writer)
        Writer->queue()->stopAfterWord(droppedBefore);
}
