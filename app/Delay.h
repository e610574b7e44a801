#pragma once

// Waits at least ms milliseconds in 100 ms passes, handling window events in between.
void delay(int ms);
