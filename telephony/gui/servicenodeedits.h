// What the service node's list windows share: the typing rules of their name and text editors, and the
// closing of a window whose grid saves its rows in one bundle.
#pragma once

class QLineEdit;
class QWidget;
class TRQGridFrame;

// From now on typing into Edit drops leading blanks and every character outside 32 to 126 and 161 to 255
// of ISO-8859-1 (173 only with Allow173), with a beep when something went.
void KeepServiceNodeName(QLineEdit *Edit, bool Allow173);
// Characters outside 32 to 126 and 161 to 255 are dropped; leading blanks are kept, no beep.
void KeepServiceNodeText(QLineEdit *Edit);

// Whether a window closing with Result may close: nothing pending closes; Cancel (or Escape, or the close
// button) asks "Do you want to save changes?" (No closes, Cancel stays, Yes saves asking first when the
// filter hides changed rows); OK saves every row with the filter removed. A failed save is shown in the
// discard question: discard closes, the other answer keeps the window.
bool SaveServiceNodeGrid(TRQGridFrame *Grid, int Result, bool Pending);
