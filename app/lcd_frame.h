// The LCD frame shown: after each completed blend, the picture drawn in the
// render mode (unless skipped), the on-screen keyboard over it, the fps
// figure, and a screenshot that has come due.
#pragma once
#include <cstdint>

// Composed images counted over the last full second.
extern int32_t fps_value;

// The frame work of the sixteenth tick: shows the frame when the LCD's
// refresh completed a blend, then paces the emulation.
void lcd_frame_work(bool blended);
// Shows the blend just completed, as the frame work does.
void show_lcd_frame();
