// Whether the menus offer the "Credits..." command: off at start and after every setup recall
// from the user interface, switched by two phrases typed on the text keypad.
#pragma once

bool CreditsMenuShown();
void SetCreditsMenuShown(bool shown);
