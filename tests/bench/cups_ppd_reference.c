/* The reference for scripts/bench-startup: what libcups alone does with a
 * printer's PPD when a job starts (open it, mark its defaults, check its
 * conflicts).  cups_ppd_reference FILE */
#include <cups/ppd.h>
#include <stdio.h>

int main(int argc, char *argv[]) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PPD\n", argv[0]);
    return 2;
  }
  ppd_file_t *ppd = ppdOpenFile(argv[1]);
  if (!ppd) return 1;
  ppdMarkDefaults(ppd);
  return ppdConflicts(ppd) < 0;
}
