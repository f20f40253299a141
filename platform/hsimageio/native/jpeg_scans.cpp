// Writes a JPEG file again, its coefficients as they are, in a progressive
// script longer than jpegtran's script files may hold (100 scans): libjpeg's
// programming interface takes scripts of any length. The script: the DC
// coefficients of every component in one scan, then every AC coefficient of
// every component in a scan of its own a bit short of full precision, and
// each of those refined by its last bit; 127 scans for grey, 379 for
// colour. With "arithmetic", arithmetic-coded. With a first bit, every AC
// coefficient's first scan is at that point transform and its refinements
// take it bit by bit to full precision: from 10, the most libjpeg writes of
// 8-bit samples, 694 scans for grey, 2773 for CMYK.
//
//   jpeg_scans IN.jpg OUT.jpg [arithmetic] [FIRST-BIT]
//
// Exit code 0 on success; libjpeg's own message and 1 on a failure.

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

int main(int argc, char** argv) {
    bool arithmetic = false;
    int firstBit = 1;
    bool known = argc >= 3;
    for (int i = 3; i < argc && known; ++i) {
        if (std::strcmp(argv[i], "arithmetic") == 0 && !arithmetic && i == 3)
            arithmetic = true;
        else if (i == argc - 1 && std::sscanf(argv[i], "%d", &firstBit) == 1 && firstBit >= 0 && firstBit <= 13)
            continue;
        else
            known = false;
    }
    if (!known) {
        std::fprintf(stderr, "usage: jpeg_scans IN.jpg OUT.jpg [arithmetic] [FIRST-BIT]\n");
        return 1;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "jpeg_scans: can't read %s\n", argv[1]);
        return 1;
    }
    jpeg_decompress_struct source{};
    jpeg_error_mgr sourceErrors{};
    source.err = jpeg_std_error(&sourceErrors); // a fault ends the program with libjpeg's message
    jpeg_create_decompress(&source);
    jpeg_stdio_src(&source, in);
    jpeg_read_header(&source, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);

    jpeg_compress_struct target{};
    jpeg_error_mgr targetErrors{};
    target.err = jpeg_std_error(&targetErrors);
    jpeg_create_compress(&target);
    jpeg_copy_critical_parameters(&source, &target);
    const int components = target.num_components;
    std::vector<jpeg_scan_info> scans;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c) dc.component_index[c] = c;
    scans.push_back(dc);
    for (int c = 0; c < components; ++c)
        for (int bit = firstBit; bit >= 0; --bit)
            for (int k = 1; k <= 63; ++k) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = ac.Se = k;
                ac.Ah = bit == firstBit ? 0 : bit + 1;
                ac.Al = bit;
                scans.push_back(ac);
            }
    target.scan_info = scans.data();
    target.num_scans = int(scans.size());
    target.arith_code = arithmetic ? TRUE : FALSE;
    target.optimize_coding = arithmetic ? FALSE : TRUE;

    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "jpeg_scans: can't write %s\n", argv[2]);
        return 1;
    }
    jpeg_stdio_dest(&target, out);
    jpeg_write_coefficients(&target, coefficients);
    jpeg_finish_compress(&target);
    jpeg_destroy_compress(&target);
    jpeg_finish_decompress(&source);
    jpeg_destroy_decompress(&source);
    std::fclose(in);
    const bool written = std::fclose(out) == 0;
    if (!written) std::fprintf(stderr, "jpeg_scans: can't write %s\n", argv[2]);
    return written ? 0 : 1;
}
