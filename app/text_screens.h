// The title, credits and help screens in text mode 3.
#pragma once

void ShowTitle();
void ShowCredits();
[[noreturn]] void ShowHelp();
