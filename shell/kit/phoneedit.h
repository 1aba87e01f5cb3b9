#pragma once

// Keeps an edit to a canonical phone number ("+" and digits, no 0 directly
// after the "+"); call it from the edit's textChanged handler.

class QLineEdit;

// With addPlus a non-empty text gets a "+" in front. The text is set without
// firing the change signals; the cursor and selection move with the text.
void FilterPhoneEdit(QLineEdit *edit, bool addPlus);
