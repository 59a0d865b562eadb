#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QTextCodec>

// The text the first cookie of that name carries, percent-decoded as UTF-8;
// a null string when there is none.
inline QString cookieText(const QList<QNetworkCookie>& cookies, const QByteArray& name)
{
    for (const QNetworkCookie& cookie : cookies) {
        if (cookie.name() == name) {
            const QByteArray bytes = QByteArray::fromPercentEncoding(cookie.value());
            // With its size: a text may hold U+0000; and a leading U+FEFF is
            // the text's own, which QString::fromUtf8 would drop.
            QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
            const QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
            return text.isNull() ? QStringLiteral("") : text; // an empty value is still a cookie
        }
    }
    return QString();
}
