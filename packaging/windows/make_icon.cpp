// Makes the Windows icon (packaging/windows/halvoran-logbook.ico) from the program's logo: the logo
// fitted into 256 × 256 on transparency, stored as one PNG entry of an ICO file.
// Usage: make_icon LOGO.png OUT.ico
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>

#include "qsl/picture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon LOGO.png OUT.ico\n");
        return 2;
    }
    try {
        const qsl::RgbaPicture logo = qsl::fit_picture(qsl::decode_picture_file(argv[1]), 256, 256);
        std::vector<uint8_t> square(256 * 256 * 4, 0);
        const int x0 = (256 - logo.width) / 2, y0 = (256 - logo.height) / 2;
        for (int y = 0; y < logo.height; ++y)
            std::copy_n(&logo.rgba[static_cast<size_t>(y) * logo.width * 4], logo.width * 4,
                        &square[(static_cast<size_t>(y0 + y) * 256 + x0) * 4]);
        const std::string png = qsl::encode_rgba_png(square.data(), 256, 256);
        std::string ico;
        auto u16 = [&](unsigned v) { ico += char(v & 0xff), ico += char(v >> 8 & 0xff); };
        auto u32 = [&](uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
        u16(0), u16(1), u16(1);                 // icon file, one image
        ico += '\0', ico += '\0', ico += '\0', ico += '\0';  // 256 × 256, no palette
        u16(1), u16(32), u32(static_cast<uint32_t>(png.size())), u32(6 + 16);
        qsl::write_bytes(argv[2], ico + png);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_icon: %s\n", e.what());
        return 1;
    }
    return 0;
}
