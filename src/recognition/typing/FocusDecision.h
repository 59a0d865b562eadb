#pragma once

// Whether the next keys of a text may go, from where the keyboard focus is.
// A program that reads keys only while it has the focus drops them while a
// menu, a dialog or another program's grab holds the keyboard: typing pauses
// then. When the focus goes to another program, a text meant for the window
// focused when it came ends (the user turned away); one chosen to type into
// in the background goes on. Lives in the GUI thread, owned by the writer.
class FocusDecision
{
public:
    enum class Verdict { Type, Pause, Stop };
    // Where the focus is now, as the writer saw it.
    struct Focus
    {
        // The top-level window holding it, 0 for none.
        unsigned long topLevel = 0;
        // A window of this program, a menu of it shown.
        bool ownWindow = false;
        bool ownPopupShown = false;
    };

    // A text into the top-level window begins.
    void begin(unsigned long targetTopLevel) { target = targetTopLevel; }
    // The text's window lost the focus to a grab (true) or got it back (false).
    void setKeyboardGrabbed(bool grabbed) { grabbed_ = grabbed; }
    Verdict decide(const Focus& focus, bool followsFocus) const;

private:
    unsigned long target = 0;
    bool grabbed_ = false;
};
