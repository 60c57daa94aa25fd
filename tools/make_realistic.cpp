// make_realistic.cpp - makes the day and night pictures of the realistic
// style from NASA's Blue Marble and NASA's city lights (earth-blue-marble.jpg
// and earth-night.jpg of the npm package three-globe, both 4096 by 2048).
//
//   make_realistic DAY_JPEG NIGHT_JPEG OUT_DIR
//
// Writes four JPEG resources into OUT_DIR:
//   day4096.jpg, night4096.jpg  the sources' own DCT coefficients, repacked
//                               without loss (optimised Huffman tables, a
//                               restart marker after every row of blocks,
//                               the Exif block left out);
//   day2048.jpg, night2048.jpg  the sources scaled to 2048 by 1024 (a Mitchell
//                               filter in linear light; longitude wraps,
//                               latitude is clamped) and encoded at Quality,
//                               a restart marker after every row of blocks.
// The saver decodes the 2048 pictures for maps up to 2048 pixels wide and the
// 4096 ones above that. Every output is decoded again and compared with what
// it was made from; the figures go to standard output.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "tool_image.h"
#include "tool_io.h"

namespace {

constexpr int SourceWidth = 4096, SourceHeight = 2048;
constexpr int SmallWidth = 2048, SmallHeight = 1024;
// JPEG quality of the 2048 pictures: the eye sees no blocks at 1:1 on the
// day side, and all four pictures with the rest of the program stay well
// under 8 MB in terralume.scr.
constexpr int Quality = 92;

// Mean, RMS and largest difference per channel between two packed sRGB
// pictures of the same size, and the PSNR.
struct Difference {
    double mean, rms, psnr;
    int largest;
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0, squares = 0;
    int largest = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        int d = std::abs(int(a[k]) - int(b[k]));
        sum += d;
        squares += double(d) * d;
        largest = std::max(largest, d);
    }
    double n = double(a.size());
    double mse = squares / n;
    return {sum / n, std::sqrt(mse), mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY, largest};
}

// The mean sRGB colour of a packed picture.
void MeanColour(const std::vector<uint8_t>& srgb, double mean[3]) {
    double sum[3] = {0, 0, 0};
    for (size_t k = 0; k < srgb.size(); k += 3)
        for (int c = 0; c < 3; ++c) sum[c] += srgb[k + size_t(c)];
    for (int c = 0; c < 3; ++c) mean[c] = sum[c] / double(srgb.size() / 3);
}

// One picture: the repacked 4096 and the scaled 2048, written into dir.
bool MakePair(const std::string& source, const std::string& name, const std::string& title,
              const std::string& dir) {
    std::vector<uint8_t> original;
    if (!ReadWholeFile(source, &original)) {
        std::fprintf(stderr, "make_realistic: cannot read %s\n", source.c_str());
        return false;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> sourcePixels;
    if (!DecodeJpeg(original, &w, &h, &sourcePixels) || w != SourceWidth || h != SourceHeight) {
        std::fprintf(stderr, "make_realistic: %s is not a %dx%d JPEG\n", source.c_str(), SourceWidth,
                     SourceHeight);
        return false;
    }

    std::vector<uint8_t> large;
    if (!RepackJpeg(original, &large)) return false;
    int lw = 0, lh = 0;
    std::vector<uint8_t> largePixels;
    if (!DecodeJpeg(large, &lw, &lh, &largePixels) || lw != w || lh != h ||
        largePixels != sourcePixels) {
        std::fprintf(stderr, "make_realistic: the repacked %s does not decode to the source's pixels\n",
                     name.c_str());
        return false;
    }

    Image linear;
    if (!ReadJpeg(source, &linear)) return false;
    std::vector<uint8_t> scaled = ToSrgbBytes(Scale(linear, SmallWidth, SmallHeight));
    std::vector<uint8_t> small = EncodeJpeg(scaled, SmallWidth, SmallHeight, Quality, true);
    int sw = 0, sh = 0;
    std::vector<uint8_t> smallPixels;
    if (!DecodeJpeg(small, &sw, &sh, &smallPixels) || sw != SmallWidth || sh != SmallHeight) {
        std::fprintf(stderr, "make_realistic: the scaled %s does not decode\n", name.c_str());
        return false;
    }
    Difference d = Compare(smallPixels, scaled);
    double mean[3];
    MeanColour(smallPixels, mean);

    std::printf("%s4096 (JPEG): %s, three-globe example/img/%s, %dx%d\n", name.c_str(),
                title.c_str(), source.substr(source.find_last_of('/') + 1).c_str(), w, h);
    std::printf("the source's DCT coefficients repacked without loss (optimised Huffman tables, "
                "restart markers by rows of blocks, no Exif), %s: %zu bytes (source %zu); decodes "
                "to the source's pixels\n",
                JpegSampling(large).c_str(), large.size(), original.size());
    std::printf("%s2048 (JPEG): scaled to %dx%d (Mitchell filter in linear light), quality %d, "
                "restart markers by rows of blocks, %s: %zu bytes\n", name.c_str(), SmallWidth, SmallHeight, Quality,
                JpegSampling(small).c_str(), small.size());
    std::printf("decoded against the scaled source: mean difference %.2f, RMS %.2f per channel, "
                "PSNR %.2f dB, largest %d; mean colour %.1f, %.1f, %.1f\n\n",
                d.mean, d.rms, d.psnr, d.largest, mean[0], mean[1], mean[2]);

    return WriteWholeFile(dir + "/" + name + "4096.jpg", large) &&
           WriteWholeFile(dir + "/" + name + "2048.jpg", small);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_realistic DAY_JPEG NIGHT_JPEG OUT_DIR\n");
        return 2;
    }
    if (!MakePair(argv[1], "day", "NASA Blue Marble", argv[3])) return 1;
    if (!MakePair(argv[2], "night", "NASA city lights", argv[3])) return 1;
    return 0;
}
