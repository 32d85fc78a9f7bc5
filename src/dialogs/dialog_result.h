#pragma once
// Results of the player's modal dialogs, as their callers test them. 0 means the
// dialog could not open (its picture was missing); callers treat it like a cancel.

namespace tv {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

}  // namespace tv
