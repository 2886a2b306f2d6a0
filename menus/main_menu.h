// The main menu opened by SELECT and at start.
#pragma once

void run_main_menu();
