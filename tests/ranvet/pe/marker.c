/* A tiny Windows program for the launch tests: writes the folder it runs in to "<its name>.marker" in
   that folder, under a temporary name first so that a test never reads half a file. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(void) {
    char self[MAX_PATH], folder[MAX_PATH], marker[MAX_PATH];
    if (!GetModuleFileNameA(NULL, self, MAX_PATH) || !GetCurrentDirectoryA(MAX_PATH, folder)) return 1;
    const char* name = strrchr(self, '\\') ? strrchr(self, '\\') + 1 : self;
    char* dot = strrchr(name, '.');
    if (dot) *dot = '\0';
    FILE* out = fopen("marker.part", "w");
    if (!out) return 1;
    fprintf(out, "%s\n", folder);
    if (fclose(out) != 0) return 1;
    snprintf(marker, sizeof marker, "%s.marker", name);
    return MoveFileExA("marker.part", marker, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
