#pragma once

#include <QtQml/qqml.h>
#include <QtQuickTemplates2/private/qquickapplicationwindow_p.h>

// A Quick Controls application window for the client's small tool windows:
// kept out of the task bar and the pager and shown on every desktop, like the
// tool windows of a tray program, every time it is shown. GUI thread only.
class FixedWindow : public QQuickApplicationWindow
{
    Q_OBJECT
    // The base declares its attached type the old way; name it for the registration.
    QML_ATTACHED(QQuickApplicationWindowAttached)
    // Corners cut round by the window's shape, 0 for square ones. Transparent
    // corners would show black where no compositing manager runs.
    Q_PROPERTY(int cornerRadius READ get_cornerRadius WRITE set_cornerRadius NOTIFY changed_cornerRadius)
    // The size the content lays out to, which the window keeps: the user cannot
    // resize it, so window managers draw no resize handle along its bottom nor
    // offer to maximise it; the content still grows it (error lines, wrapped
    // texts settling). Unset, the window is resizable.
    Q_PROPERTY(QSize fixedSize READ get_fixedSize WRITE set_fixedSize NOTIFY changed_fixedSize)

public:
    explicit FixedWindow(QWindow* parent = nullptr);
    ~FixedWindow() override;

    // As "QFixedWindow" 1.0 of the module "QLR".
    static void registerQmlType();

    int get_cornerRadius() const { return cornerRadius; }
    void set_cornerRadius(int radius);
    QSize get_fixedSize() const { return fixedSize; }
    void set_fixedSize(const QSize& size);

signals:
    void changed_cornerRadius(int radius);
    void changed_fixedSize(const QSize& size);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void askForToolWindowState();
    // Moves the window, frame included, into the screen's work area.
    void keepOnScreen();
    void shapeCorners();

    // Closing forgets the focus before the window is hidden.
    bool closingWithFocus = false;
    // Placed by the window manager, not yet checked.
    bool placed = false;
    int cornerRadius = 0;
    QSize fixedSize;
};
