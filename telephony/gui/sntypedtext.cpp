/*
 * Filters text typed into a line edit by a character set and strips leading blanks, keeping the
 * cursor by its character. The sets are built once and never destroyed before exit, so the
 * reference held by the filter stays valid.
 */
#include "sntypedtext.h"

#include "base/gui/controlhelpers.h"
#include "base/textutils.h"

#include <QApplication>
#include <QLineEdit>

#include <algorithm>

void KeepSnTypedChars(QLineEdit *Edit, const TCharSet &Chars, std::function<void()> After)
{
    KeepTypedChars(
        Edit, [&Chars](char16_t c) { return Chars.Contains(c); }, true,
        [Edit, After = std::move(After)](const QString &Kept) {
            int n = 0;
            while (n < Kept.size() && Kept.at(n) == QLatin1Char(' '))
                ++n;
            if (n > 0) {
                // Read before setText, which moves the cursor to the end: "  ab" with the cursor
                // at 3 loses two blanks and gets it back at 1.
                const int pos = Edit->cursorPosition();
                Edit->setText(Kept.mid(n));
                Edit->setCursorPosition(std::max(0, pos - n));
                QApplication::beep();
            }
            if (After)
                After();
        });
}

const TCharSet &SnNameChars()
{
    static const TCharSet chars({{32, 126}, {161, 172}, {174, 255}});
    return chars;
}

const TCharSet &SnTextChars()
{
    static const TCharSet chars({{32, 126}, {161, 255}});
    return chars;
}
