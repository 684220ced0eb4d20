// hiyabo-thumbnailer: file managers run it as "hiyabo-thumbnailer -s SIZE INPUT OUTPUT".
#include "SnackThumbnail.h"

int main(int argc, char** argv) { return RunThumbnailer(argc, argv); }
