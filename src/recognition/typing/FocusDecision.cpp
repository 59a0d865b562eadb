#include "FocusDecision.h"

FocusDecision::Verdict FocusDecision::decide(const Focus& focus, bool followsFocus) const
{
    if (grabbed_ || focus.ownPopupShown)
        return Verdict::Pause;
    if (focus.topLevel != 0 && focus.topLevel == target)
        return Verdict::Type;
    if (focus.ownWindow)
        return Verdict::Pause;
    return followsFocus ? Verdict::Stop : Verdict::Type;
}
