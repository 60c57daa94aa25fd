// bands.h - work over the rows of a picture, in bands shared out among the
// process's worker threads, which are started once and kept.
#ifndef TERRALUME_MAPDATA_BANDS_H
#define TERRALUME_MAPDATA_BANDS_H

// Runs work over rows 0..rows-1 in bands on the worker threads and this one;
// this one does meanwhile (when not null) first, while the workers start.
void RunInBands(int rows, long long pixels, void (*work)(void* context, int firstRow, int rowCount),
                void* context, void (*meanwhile)(void* context) = nullptr, void* meanwhileContext = nullptr);

// The threads one call of RunInBands may use, this one among them.
int BandThreads();

// The most threads, this one among them, that one call of RunInBands uses;
// 0 (the start) one for each processor the process may run on, up to sixteen.
void SetBandThreadLimit(int threads);

#endif
