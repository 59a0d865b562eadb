#include "FixedWindow.h"

#include "FixedWindowX11.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QtQml>
#include <QtQuick/private/qquickwindow_p.h>
#include <qpa/qplatformnativeinterface.h>

#include <algorithm>
#include <cmath>

FixedWindow::FixedWindow(QWindow* parent)
    : QQuickApplicationWindow(parent)
{
    askForToolWindowState();
    // A window manager places a window by the size it first asks for; content
    // that settles later (wrapped texts, error lines) grows it from there.
    connect(this, &QWindow::widthChanged, this, &FixedWindow::keepOnScreen);
    connect(this, &QWindow::heightChanged, this, &FixedWindow::keepOnScreen);
    connect(this, &QWindow::widthChanged, this, &FixedWindow::shapeCorners);
    connect(this, &QWindow::heightChanged, this, &FixedWindow::shapeCorners);
}

FixedWindow::~FixedWindow() = default;

void FixedWindow::showEvent(QShowEvent* event)
{
    // Closing destroys the native window, and a window manager drops the state
    // of a window it no longer shows: each showing asks again, before the
    // window is mapped.
    askForToolWindowState();
    placed = false;
    // Laid out before it is mapped too: the window manager places a window by
    // the size it first asks for, and a content whose size is known only once
    // laid out (a Column) would ask for too little.
    QQuickWindowPrivate::get(this)->polishItems();
    QQuickApplicationWindow::showEvent(event);
}

void FixedWindow::exposeEvent(QExposeEvent* event)
{
    QQuickApplicationWindow::exposeEvent(event);
    // Where the window manager put it is known once it is shown on screen.
    if (isExposed() && !placed) {
        placed = true;
        keepOnScreen();
    }
}

void FixedWindow::keepOnScreen()
{
    QScreen* shownOn = QWindow::screen();
    if (!placed || !isVisible() || !shownOn)
        return;
    const QRect area = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint topLeft = frame.topLeft();
    topLeft.setX(qMax(area.left(), qMin(topLeft.x(), area.right() + 1 - frame.width())));
    topLeft.setY(qMax(area.top(), qMin(topLeft.y(), area.bottom() + 1 - frame.height())));
    if (topLeft != frame.topLeft())
        setFramePosition(topLeft);
}

void FixedWindow::set_cornerRadius(int radius)
{
    if (radius == cornerRadius)
        return;
    cornerRadius = radius;
    shapeCorners();
    emit changed_cornerRadius(radius);
}

void FixedWindow::set_fixedSize(const QSize& size)
{
    if (size == fixedSize)
        return;
    fixedSize = size;
    if (size.isValid()) {
        // The bounds go first: a window manager holds a window that asks for
        // another size to the bounds it knows. The least may pass above the
        // largest on the way, never the other way round: a window manager
        // would see a resizable window for a moment and frame it with a handle.
        setMaximumSize(size.boundedTo(maximumSize()));
        setMinimumSize(size);
        setMaximumSize(size);
        resize(size);
    }
    emit changed_fixedSize(size);
}

void FixedWindow::shapeCorners()
{
    const int w = width();
    const int h = height();
    const int r = std::min({cornerRadius, w / 2, h / 2});
    if (r <= 0) {
        if (!mask().isEmpty())
            setMask(QRegion());
        return;
    }
    QRegion shape(0, r, w, h - 2 * r);
    for (int row = 0; row < r; ++row) {
        // A pixel row is kept from where the arc passes its middle.
        const double up = r - row - 0.5;
        const int inset = int(std::lround(r - std::sqrt(double(r) * r - up * up)));
        shape += QRect(inset, row, w - 2 * inset, 1);
        shape += QRect(inset, h - 1 - row, w - 2 * inset, 1);
    }
    setMask(shape);
}

bool FixedWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close)
        closingWithFocus = QGuiApplication::focusWindow() == this;
    // A window closed from QML may be deleted while it handles its close event.
    const QPointer<FixedWindow> alive(this);
    const bool handled = QQuickApplicationWindow::event(event);
    if (alive)
        closingWithFocus = false;
    return handled;
}

void FixedWindow::hideEvent(QHideEvent* event)
{
    // The window manager hands the focus of a closed window to the application
    // used before, since the client's tool windows are not in its focus order:
    // the window that opened this one takes it back, so that the next keys are
    // not typed into the user's document.
    const bool hadFocus = closingWithFocus || QGuiApplication::focusWindow() == this;
    QQuickApplicationWindow::hideEvent(event);
    QWindow* opener = transientParent();
    if (hadFocus && opener && opener->isVisible())
        opener->requestActivate();
}

void FixedWindow::askForToolWindowState()
{
    // Other platforms have no such hints; touching Xlib there would fail.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const WId window = winId();
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    FixedWindowX11::skipTaskbarAndPagerOnAllDesktops(
        window, native ? native->nativeResourceForIntegration(QByteArrayLiteral("connection")) : nullptr);
}

void FixedWindow::registerQmlType()
{
    // Without the revisions of its bases the type would hide what came after
    // their first version, such as onClosing and screen.
    constexpr int Latest = 15;
    qmlRegisterRevision<QWindow, Latest>("QLR", 1, 0);
    qmlRegisterRevision<QQuickWindow, Latest>("QLR", 1, 0);
    qmlRegisterRevision<QQuickWindowQmlImpl, Latest>("QLR", 1, 0);
    qmlRegisterRevision<QQuickApplicationWindow, Latest>("QLR", 1, 0);
    qmlRegisterType<FixedWindow>("QLR", 1, 0, "QFixedWindow");
}
