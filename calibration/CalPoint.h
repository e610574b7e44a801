#pragma once

#include <vector>

// One calibration point: a reference current and the reading a channel gave for it.
struct CalPoint
{
    double I;   // amperes
    double ADC; // counts, a whole number held as a float
};

using tiarray = std::vector<CalPoint>;

constexpr int SortByCurrent = 1;
constexpr int SortByReading = 2;

// Ascending by the chosen field (1 current, 2 reading). Equal keys keep their order, so
// readings taken twice at one current stay in the order they were typed.
void sortPoints(tiarray& points, int field);
