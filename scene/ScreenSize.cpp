/*
 * Game screen width and height are read from, and written to, the one process-wide size the
 * display keeps.
 */
#include "scene/ScreenSize.h"

#include "shell/display/Display.h"

// One process-wide value, kept by the display.
int GetGameScreenWidth() {
    int width = 0, height = 0;
    pf::GetGameScreenSize(width, height);
    return width;
}

int GetGameScreenHeight() {
    int width = 0, height = 0;
    pf::GetGameScreenSize(width, height);
    return height;
}

void SetGameScreenSize(int width, int height) { pf::SetGameScreenSize(width, height); }
