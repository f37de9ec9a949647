/* An application of the installed kit: extracts an ISO 2005 template from
 * each of two images of one finger (8-bit grey TIFF) and verifies the pair.
 * consumer <first.tif> <second.tif>; exit 0 when every step gives its
 * expected result. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>

#include <fpalgo.h>

/* Reads an 8-bit grey TIFF into a malloc'ed buffer; NULL on failure. */
static unsigned char *read_grey(const char *path, int *width, int *height) {
    TIFF *tif = TIFFOpen(path, "r");
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, samples = 1;
    unsigned char *image = NULL;
    if (!tif) return NULL;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (bits == 8 && samples == 1 && w > 0 && h > 0 && w <= 4096 && h <= 4096 &&
        (tsize_t)w == TIFFScanlineSize(tif)) {
        image = malloc((size_t)w * h);
        for (uint32_t y = 0; image && y < h; ++y) {
            if (TIFFReadScanline(tif, image + (size_t)y * w, y, 0) < 0) {
                free(image);
                image = NULL;
            }
        }
    }
    TIFFClose(tif);
    *width = (int)w;
    *height = (int)h;
    return image;
}

static int extract(const char *path, unsigned char tz[FP_TEMPLATE_SIZE]) {
    int width = 0, height = 0;
    unsigned char *image = read_grey(path, &width, &height);
    int rc;
    if (!image) {
        fprintf(stderr, "%s: not an 8-bit grey TIFF\n", path);
        return -1;
    }
    rc = pvGetTz_ISO(image, width, height, tz, 1);
    free(image);
    if (rc != FP_OK) fprintf(stderr, "%s: pvGetTz_ISO returned %d\n", path, rc);
    return rc;
}

int main(int argc, char **argv) {
    unsigned char a[FP_TEMPLATE_SIZE], b[FP_TEMPLATE_SIZE];
    char version[128] = {0};
    int self, pair;
    if (argc != 3) {
        fprintf(stderr, "usage: %s first.tif second.tif\n", argv[0]);
        return 2;
    }
    pvGetVersion(version);
    if (extract(argv[1], a) != FP_OK || extract(argv[2], b) != FP_OK) return 1;
    if (pvFeatureFormatJudge(FP_FORMAT_ISO2005, a) != FP_OK) {
        fprintf(stderr, "the extracted template is not an ISO 2005 record\n");
        return 1;
    }
    self = pvVerifyFingerPrintByScore_ISO(a, a, 3);
    pair = pvVerifyFingerPrintByScore_ISO(a, b, 3);
    printf("%s: score of the first print against itself %d, against the second %d\n", version, self,
           pair);
    /* A template matches itself at the strictest level; two clear prints of
     * one finger match at the default level. */
    if (pvVerifyFingerPrint_ISO(a, a, 5) != FP_OK) {
        fprintf(stderr, "a template does not verify against itself\n");
        return 1;
    }
    if (pvVerifyFingerPrint_ISO(a, b, 3) != FP_OK) {
        fprintf(stderr, "the two prints of one finger do not verify\n");
        return 1;
    }
    return 0;
}
