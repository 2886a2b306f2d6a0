// The calculator's 240x128 LCD turned into a picture on the console's screen.
#pragma once
#include <cstdint>

void setup_lcd();
void set_lcd_source(uint8_t* source);
void lcd_refresh();
