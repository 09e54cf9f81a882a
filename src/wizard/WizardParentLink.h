#pragma once
// The link to the parent program's window (an X11 window id from the command
// line). While the wizard runs its window is marked transient for the parent
// and modal (_NET_WM_STATE_MODAL), so the window manager keeps it above the
// parent and the parent's input goes to the wizard. At the end the parent is
// raised and told the end state with a ClientMessage:
//   window        the parent's window id
//   message_type  the atom "_SORVEL_RENDO_MESSAGE"
//   format 32, data.l[0] the message number, data.l[1] the function number,
//   data.l[2] the end state (0 written, 1 cancelled or closed, 2 failed).
// The process exit code carries the same end state, so a parent that waits for
// the process needs no window at all.
//
// The link has its own connection to the X server named by $DISPLAY, so it
// works whatever platform plugin Qt runs on (offscreen tests included).

#include <QString>

#include <cstdint>

class QWidget;
struct _XDisplay;

constexpr const char* kParentMessageAtom = "_SORVEL_RENDO_MESSAGE";

class TParentLink {
public:
    // parentWindow 0: no parent; every call does nothing.
    explicit TParentLink(uint32_t parentWindow);
    ~TParentLink();
    TParentLink(const TParentLink&) = delete;
    TParentLink& operator=(const TParentLink&) = delete;

    uint32_t ParentWindow() const { return FParent; }
    // True when the parent window exists on a reachable X server.
    bool Connected() const;

    // Marks the top-level window of form transient for the parent and modal
    // (only when Qt itself runs on X11, where the form has an X window).
    void MakeModalOver(QWidget* form);
    // Raises the parent and posts the end-state message; false when it could
    // not be sent (no display, no such window).
    bool PostEndState(int32_t messageId, int32_t functionId, int32_t endState);

private:
    uint32_t FParent = 0;
    _XDisplay* FDisplay = nullptr;
};
