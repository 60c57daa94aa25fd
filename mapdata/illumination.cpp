// illumination.cpp - the lit width of every map row for a solar declination,
// from 101 samples of the terminator over half its length.
#include "mapdata/illumination.h"

#include <cmath>

#include "ephemeris/angles.h"

// A half-width in columns, with 0 taken as 1 so that every lit row keeps at
// least two pixels.
static int NonZero(int v) { return v == 0 ? 1 : v; }

static void Store(IlluminationEntry* table, int height, int row, int halfWidth) {
    const int index = height - 1 - row;
    if (index >= 0 && index < height) {
        table[index] = static_cast<IlluminationEntry>(2 * NonZero(halfWidth));
    }
}

// ComputeIllumination - the lit width of every map row for a solar
// declination.
//
// Given:
//    width, height  the map, pixels (height >= 1)
//    declination    the Sun's, degrees, north positive
//
// Returned:
//    table          height entries, row 0 northernmost: -1 for a row in
//                   night, width for a row in full daylight, else the even
//                   lit width, 2..width
//
// Notes:
//    1. The terminator is sampled at t = -pi/2 .. pi/2 in steps of pi/100
//       (t accumulated by addition); the rows between samples are
//       interpolated, and the polar cap on the summer side is filled with
//       the full width.
void ComputeIllumination(IlluminationEntry* table, int width, int height, double declination) {
    for (int i = 0; i < height; ++i) {
        table[i] = -1;
    }
    const double d = declination * DegreesToRadians;
    const double sinD = std::sin(d);
    const double cosD = std::cos(d);

    bool first = true;
    int previousRow = 0;
    int previousCol = 0;
    for (double t = -1.5707963267948966; t <= 1.5717963267948964; t += 0.031415926535897934) {
        const double x = sinD * std::sin(t);
        const double y = std::cos(t);
        const double z = std::sin(t) * cosD;
        double lambda = 0.0;
        if (x != 0.0 || y != 0.0) {
            // The half-width lies in 0..180 degrees. The final sample falls a
            // hair beyond pi/2, where cos(t) turns negative and atan2 would
            // answer -180 (or -90) instead of +180 (or +90); mirroring it
            // back keeps the rows beside the summer polar cap in daylight.
            lambda = std::fabs(std::atan2(y, x) * RadiansToDegrees);
        }
        const double phi = std::asin(z) * RadiansToDegrees;
        const int row = MapRow(height, phi);
        const int col = MapColumn(width, lambda);

        if (first) {
            first = false;
        } else if (row == previousRow) {
            Store(table, height, row, col);
        } else {
            const int n = row - previousRow;
            const int step = n > 0 ? 1 : -1;
            const double slope = static_cast<double>(col - previousCol) / n;
            for (int r = previousRow; r != row; r += step) {
                Store(table, height, r,
                      previousCol + static_cast<int>(std::floor(slope * (r - previousRow) + 0.5)));
            }
        }
        previousRow = row;
        previousCol = col;
    }

    // The polar cap in continuous daylight: from the summer pole to the first
    // row the curve reached, every row fully lit.
    const int start = declination < 0.0 ? height - 1 : 0;
    const int step = declination < 0.0 ? -1 : 1;
    for (int i = start; i != height / 2; i += step) {
        if (table[i] != -1) {
            for (int j = start; j != i + step; j += step) {
                table[j] = static_cast<IlluminationEntry>(width);
            }
            break;
        }
    }
}
