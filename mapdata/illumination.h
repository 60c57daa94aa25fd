// illumination.h - the lit width of every row of an equirectangular map for a
// solar declination.
#ifndef TERRALUME_MAPDATA_ILLUMINATION_H
#define TERRALUME_MAPDATA_ILLUMINATION_H

#include <cstdint>

// One signed 16-bit entry per map row, row 0 at the North Pole: -1 for a row
// in night, width for a row wholly in daylight, otherwise the even width 2k
// (k >= 1) of the lit span centred on the sub-solar column.
using IlluminationEntry = int16_t;

// Fills all height entries of table for a map width pixels wide (height >= 1)
// and a declination in degrees, north positive.
void ComputeIllumination(IlluminationEntry* table, int width, int height, double declination);

#endif
