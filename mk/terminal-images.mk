# Whole frames as kitty graphics images: zlib packs them.
HOST_LIBS += -lz
# The benchmark of sixel frames measures libsixel's encoder beside ours.
BENCH_LIBS += -lsixel
