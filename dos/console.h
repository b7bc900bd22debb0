// Console start-up on a real PC (the rest of the console is in platform.h).
#pragma once

// Any mode but the text modes 0 to 3 and 7 becomes text mode 3; the attribute
// under the cursor, blink cleared, becomes the text attribute.
void StartConsole();
