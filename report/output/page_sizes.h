// What 2 MiB pages change, in words (page_sizes.cpp): the note that names
// the effect, the setting that gives a program those pages here, and why
// none were granted where none were. Renders PageSizeEffect; judges
// nothing. Part of output/'s offer, beside output.h.
#ifndef MEMSCALE_REPORT_OUTPUT_PAGE_SIZES_H
#define MEMSCALE_REPORT_OUTPUT_PAGE_SIZES_H

#include <string>

#include "judge/findings.h"

// "2 MiB pages: one thread moves 28.2 GB/s with them, 16 % more than on
// memscale's 4 KiB pages (ratio 1.16, 95 % interval 1.12-1.19, 6 rounds);
// all 2 threads 52.0 vs 47.1 GB/s (+10 %); transparent huge pages are
// madvise here: a program gets them with madvise(MADV_HUGEPAGE) or with THP
// set to always"; "" where not measured.
std::string PageSizesWords(const PageSizeEffect& effect);

#endif  // MEMSCALE_REPORT_OUTPUT_PAGE_SIZES_H
