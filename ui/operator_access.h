// Connects the main window's hooks for login, help, keypad and keyboards to
// the objects the window made for them. `accounts` are the USER, ENGINEER and
// EXPERT accounts from the settings.
#pragma once

#include "model/settings.h"

class MainWindow;

void connectOperatorAccess(MainWindow &mw, const LoginAccount &user, const LoginAccount &engineer,
                           const LoginAccount &expert);
