// Fixture for the order of the shell's rooms: files and settings stand below the display
// and the application, and take nothing from them.
#pragma once
#include "shell/threads/Mutex.h"
#include "shell/app/Application.h"
#include "../display/Display.h"
