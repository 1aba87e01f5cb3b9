#pragma once

// Modal results of the base dialog. OK gives 1, Cancel 2 and Escape 3; every
// caller asks IsCancelResult so that Escape is never taken for acceptance.

inline constexpr int ModalResultNone = 0;
inline constexpr int ModalResultOk = 1;
inline constexpr int ModalResultCancel = 2;
inline constexpr int ModalResultEscape = 3;

// True for the Cancel button (2) and Escape (3).
constexpr bool IsCancelResult(int modalResult)
{
    return modalResult == ModalResultCancel || modalResult == ModalResultEscape;
}

// True only for OK (1).
constexpr bool IsOkResult(int modalResult)
{
    return modalResult == ModalResultOk;
}
