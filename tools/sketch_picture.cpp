// Draws the picture on the emulated PC and writes it as a PPM with a fixed
// sketch palette, to look at the glyphs while the real palette is dark:
//   tools/sketch_picture MODE OUT.ppm
// Build: see tools/sketch-picture.
#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include "app/settings.h"
#include "draw/emblem.h"
#include "draw/segments.h"
#include "draw/tiles.h"
#include "machine/machine.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: sketch_picture MODE OUT.ppm\n");
        return 2;
    }
    pc::MachineConfig config;
    auto machine = std::make_unique<pc::Machine>(config);
    pc::InstallMachine(machine.get());
    SetVideoMode(0x13);
    ShadowDepth = 0;
    TileMode = (int16_t)atoi(argv[1]);
    DrawLargeEmblem();
    DrawTileGrid();
    FILE* f = fopen(argv[2], "wb");
    if (!f) return 1;
    fprintf(f, "P6\n320 200\n255\n");
    const uint8_t* fb = machine->FrameBuffer();
    for (int i = 0; i < 64000; ++i) {
        int c = fb[i];
        unsigned char rgb[3] = {0, 0, 96};
        if (c >= 1 && c <= 56) {
            rgb[0] = (unsigned char)(255 - c * 2);
            rgb[1] = (unsigned char)(200 + c);
            rgb[2] = (unsigned char)(60 + c * 2);
        } else if (c >= 57 && c <= 101) {
            rgb[0] = rgb[1] = rgb[2] = (unsigned char)(90 + (c - 57) * 3);
        } else if (c == 102) {
            rgb[0] = 255, rgb[1] = 0, rgb[2] = 255;
        } else if (c >= 103 && c <= 106) {
            rgb[0] = 0, rgb[1] = (unsigned char)(112 - (c - 103) * 8), rgb[2] = 96;
        } else if (c != 0) {
            rgb[0] = 255, rgb[1] = 0, rgb[2] = 0;
        }
        fwrite(rgb, 1, 3, f);
    }
    fclose(f);
    return 0;
}
