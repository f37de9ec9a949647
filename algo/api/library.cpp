// libfpalgo is assembled from the sources of algo/api, algo/formats,
// algo/extract and algo/match; this unit keeps the library buildable on its own.
