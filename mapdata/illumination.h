// illumination.h - the lit width of every row of an equirectangular map for a
// solar declination.
#ifndef TERRALUME_MAPDATA_ILLUMINATION_H
#define TERRALUME_MAPDATA_ILLUMINATION_H

#include <cstdint>

// One signed 16-bit entry per map row, row 0 at the North Pole: -1 for a row
// in night, width for a row wholly in daylight, otherwise the even width 2k
// (k >= 1) of the lit span centred on the sub-solar column.
using IlluminationEntry = int16_t;

// The lit width of each row of a map, for the Sun's declination.
void ComputeIllumination(IlluminationEntry* table, int width, int height, double declination);

#endif
