#pragma once
// A question whose default button is not the set's own (fnDefaultButton in
// uAccMessage.h): one whose yes loses something opens on いいえ, so Enter
// keeps what it asks about. The handlers (the box, the tests' recorder) ask
// which button the request now being shown on their thread defaults to.

#include "common/uAccMessage.h"

// fnMessageDlg with defaultButton focused when the box opens (when it is one
// of buttons; otherwise the set's own default).
int fnMessageDlgDefault(const QString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton);

// The button the box of req focuses when it opens: the one fnMessageDlgDefault
// names while req is being shown by it, else the set's own. False for an
// empty set.
bool fnRequestDefaultButton(const TMessageRequest& req, TMsgDlgBtn& button);
// The modal result of that button; mrNone for an empty set.
int fnRequestDefaultResult(const TMessageRequest& req);
