// Fixture for the order of the shell's rooms: the application stands on every room below.
#include "shell/files/ConfigSection.h"
#include "shell/display/Display.h"
#include "../text/Font.h"
