// tool_image.cpp - pictures in linear light for the resource generators.
#include "tool_image.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <utility>

float ToLinear(int v) {
    double c = v / 255.0;
    return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

int ToSrgb(double c) {
    c = std::clamp(c, 0.0, 1.0);
    double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return int(std::floor(v * 255.0 + 0.5));
}

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the call that set the error manager up.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

void JumpBack(j_common_ptr info) {
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
}

// Mitchell-Netravali cubic, B = C = 1/3.
double Mitchell(double x) {
    x = std::fabs(x);
    const double b = 1.0 / 3, c = 1.0 / 3;
    if (x < 1) return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6;
    return 0;
}

// Resamples one axis: n source samples to m, every output sample a weighted
// sum of sources; wrap joins the two ends (longitude), else they are clamped.
struct Taps {
    std::vector<int> start, count;
    std::vector<int> index;
    std::vector<double> weight;
};

Taps MakeTaps(int n, int m, bool wrap) {
    Taps taps;
    double scale = double(n) / m;
    double support = 2 * std::max(1.0, scale);
    for (int o = 0; o < m; ++o) {
        double centre = (o + 0.5) * scale;
        int lo = int(std::floor(centre - support)), hi = int(std::ceil(centre + support));
        std::vector<std::pair<int, double>> list;
        double total = 0;
        for (int s = lo; s <= hi; ++s) {
            double w = Mitchell((s + 0.5 - centre) / std::max(1.0, scale));
            if (w == 0) continue;
            int i = wrap ? ((s % n) + n) % n : std::clamp(s, 0, n - 1);
            list.push_back({i, w});
            total += w;
        }
        taps.start.push_back(int(taps.index.size()));
        taps.count.push_back(int(list.size()));
        for (auto [i, w] : list) {
            taps.index.push_back(i);
            taps.weight.push_back(w / total);
        }
    }
    return taps;
}

}  // namespace

bool ReadJpeg(const std::string& path, Image* image) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    image->width = int(info.output_width);
    image->height = int(info.output_height);
    image->rgb.resize(size_t(3) * size_t(image->width) * size_t(image->height));
    std::vector<uint8_t> row(size_t(3) * info.output_width);
    float table[256];
    for (int v = 0; v < 256; ++v) table[v] = ToLinear(v);
    while (info.output_scanline < info.output_height) {
        size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        float* out = &image->rgb[y * 3 * size_t(image->width)];
        for (size_t k = 0; k < row.size(); ++k) out[k] = table[row[k]];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return true;
}

Image Scale(const Image& source, int width, int height, bool wrap) {
    Taps across = MakeTaps(source.width, width, wrap);
    Taps down = MakeTaps(source.height, height, false);
    Image wide{width, source.height, std::vector<float>(size_t(3) * width * source.height)};
    for (int y = 0; y < source.height; ++y) {
        const float* in = &source.rgb[size_t(3) * size_t(y) * size_t(source.width)];
        float* out = &wide.rgb[size_t(3) * size_t(y) * size_t(width)];
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int t = 0; t < across.count[size_t(x)]; ++t) {
                size_t k = size_t(across.start[size_t(x)] + t);
                const float* p = in + 3 * across.index[k];
                for (int c = 0; c < 3; ++c) sum[c] += across.weight[k] * p[c];
            }
            for (int c = 0; c < 3; ++c) out[3 * x + c] = float(sum[c]);
        }
    }
    Image result{width, height, std::vector<float>(size_t(3) * width * height)};
    for (int y = 0; y < height; ++y) {
        float* out = &result.rgb[size_t(3) * size_t(y) * size_t(width)];
        for (int t = 0; t < down.count[size_t(y)]; ++t) {
            size_t k = size_t(down.start[size_t(y)] + t);
            const float* in = &wide.rgb[size_t(3) * size_t(down.index[k]) * size_t(width)];
            for (int i = 0; i < 3 * width; ++i) out[i] += float(down.weight[k] * in[i]);
        }
    }
    return result;
}

std::vector<uint8_t> ToSrgbBytes(const Image& image) {
    std::vector<uint8_t> bytes(image.rgb.size());
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(ToSrgb(image.rgb[k]));
    return bytes;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& srgb, int width, int height,
                                int quality, bool restartRows, int components) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);  // YCbCr, 4:2:0 (or grey), baseline, a JFIF marker
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    info.dct_method = JDCT_ISLOW;
    if (restartRows) info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {
            const_cast<JSAMPLE*>(&srgb[size_t(components) * size_t(width) * info.next_scanline])};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

bool RepackJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>* out) {
    jpeg_decompress_struct in;
    jpeg_compress_struct dest;
    JpegErrors errors;
    in.err = jpeg_std_error(&errors.manager);
    dest.err = &errors.manager;
    errors.manager.error_exit = JumpBack;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_create_decompress(&in);
    jpeg_create_compress(&dest);
    if (setjmp(errors.back)) {
        jpeg_destroy_compress(&dest);
        jpeg_destroy_decompress(&in);
        std::free(buffer);
        return false;
    }
    jpeg_mem_src(&in, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    jpeg_copy_critical_parameters(&in, &dest);
    dest.optimize_coding = TRUE;
    dest.write_JFIF_header = TRUE;
    dest.restart_in_rows = 1;  // bands of rows decode side by side
    jpeg_mem_dest(&dest, &buffer, &size);
    jpeg_write_coefficients(&dest, coefficients);
    jpeg_finish_compress(&dest);
    jpeg_finish_decompress(&in);
    out->assign(buffer, buffer + size);
    jpeg_destroy_compress(&dest);
    jpeg_destroy_decompress(&in);
    std::free(buffer);
    return true;
}

std::string JpegSampling(const std::vector<uint8_t>& jpeg) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    jpeg_create_decompress(&info);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return "";
    }
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    std::string result;
    if (info.num_components == 3) {
        const int h = info.comp_info[0].h_samp_factor, v = info.comp_info[0].v_samp_factor;
        if (h == 2 && v == 2) result = "4:2:0";
        else if (h == 1 && v == 1) result = "4:4:4";
        else result = std::to_string(h) + "x" + std::to_string(v);
    } else if (info.num_components == 1) {
        result = "grey";
    }
    jpeg_destroy_decompress(&info);
    return result;
}

bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int* width, int* height,
                std::vector<uint8_t>* srgb) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    jpeg_create_decompress(&info);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    *width = int(info.output_width);
    *height = int(info.output_height);
    srgb->resize(size_t(3) * size_t(*width) * size_t(*height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {&(*srgb)[size_t(3) * size_t(*width) * info.output_scanline]};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
