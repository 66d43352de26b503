// Full-screen texts outside play: welcome menu, help, About and farewell.
#pragma once

// Returns true to go on playing, false to end the program.
bool showTitle(bool welcome);
void showAbout(bool farewell);
