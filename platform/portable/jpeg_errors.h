// jpeg_errors.h - libjpeg's errors as the portable backend's decoders take
// them: a fatal error, or a warning (corrupt or missing data: a picture cut
// short), jumps back to the call's setjmp, which then fails; nothing is
// printed. A damaged picture is not shown. Also the one query both decoders
// make, a picture's size.
#ifndef TERRALUME_PLATFORM_PORTABLE_JPEG_ERRORS_H
#define TERRALUME_PLATFORM_PORTABLE_JPEG_ERRORS_H

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace portable {

struct JpegErrors {
    jpeg_error_mgr manager;  // first: libjpeg's pointer to it is ours
    std::jmp_buf back;       // set by the call before libjpeg runs
};

inline void JpegFailCall(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1); }

inline void JpegQuiet(j_common_ptr) {}

// Messages of level -1 are warnings: corrupt or missing data.
inline void JpegFailOnWarning(j_common_ptr info, int level) {
    if (level < 0) JpegFailCall(info);
}

// The error manager for a decompression: info.err = UseJpegErrors(&errors),
// then setjmp(errors.back) before the first call into libjpeg.
inline jpeg_error_mgr* UseJpegErrors(JpegErrors* errors) {
    jpeg_error_mgr* manager = jpeg_std_error(&errors->manager);
    manager->error_exit = JpegFailCall;
    manager->output_message = JpegQuiet;
    manager->emit_message = JpegFailOnWarning;
    return manager;
}

// The frame's size of the JPEG in bytes, from its header alone; false when
// libjpeg cannot read that. Kept apart from the setjmp in a function of its
// own, so no local variable changes between setjmp and longjmp.
inline bool ReadJpegSize(const uint8_t* bytes, size_t size, int* width, int* height) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = UseJpegErrors(&errors);
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);  // its own memory refused is an error too
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    *width = int(info.image_width);
    *height = int(info.image_height);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace portable

#endif
