#include "BrowserWindows.h"

#include <QStringList>

bool BrowserWindows::isBrowser(const QString& instanceName, const QString& className)
{
    // Chromium's application windows take the page's name as their instance
    // name; the class stays the browser's. Firefox's instance is "Navigator".
    static const QStringList browsers{
        QStringLiteral("chromium"),       QStringLiteral("chromium-browser"), QStringLiteral("google-chrome"),
        QStringLiteral("chrome"),         QStringLiteral("yandex-browser"),   QStringLiteral("yandex-browser-beta"),
        QStringLiteral("opera"),          QStringLiteral("vivaldi-stable"),   QStringLiteral("brave-browser"),
        QStringLiteral("microsoft-edge"), QStringLiteral("firefox"),          QStringLiteral("firefox-esr"),
        QStringLiteral("navigator"),      QStringLiteral("librewolf"),        QStringLiteral("electron"),
    };
    return browsers.contains(className.toLower()) || browsers.contains(instanceName.toLower());
}
