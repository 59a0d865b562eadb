#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads every value of INI files once, in a fresh copy of the program, before
// the program does. A damaged value that Qt decodes with QDataStream (a
// "@Variant(…)" declaring a huge list, or a GUI type) makes Qt throw in every
// read, or crash, which nothing in the program could catch. No object: called
// at start, which it holds up to 10 s a file.
class IniFileProbe
{
public:
    // Whether Qt may decode a value of these bytes with QDataStream, however
    // the value is written (quoted, escaped, continued on the next line); only
    // such a file needs the probe.
    static bool needsProbe(const QByteArray& bytes);
    // What goes wrong reading each file, in the order given: an empty text for
    // one that reads, and for one the probe could not start or finish (logged:
    // the file is not judged). One copy of the program reads them all, and a
    // further one only the files after one whose reading crashed it.
    static QStringList readProblems(const QStringList& paths);
};
